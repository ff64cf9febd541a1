// Still snapshots of footage and the protection-case detection on them.
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <cerrno>
#include <cstring>
#include <map>

#include <av_toolbox/ffmpeg_util.h>
#include <av_toolbox/scaler.h>
#include <av_toolbox/video_parser.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <tinyxml2.h>

#include "Base/CorvanaCamera.h"
#include "DirectStitcher/OffsetScoring.h"
#include "Source/ImageAsset.h"
#include "Source/RenderOffset.h"
#include "Source/Source.h"
#include "Source/VideoAsset.h"
#include "llog/llog.h"
#include "rir/whole_picture.h"
#include "utilities/frame_conversion.h"
#include "utilities/helpers.h"
#include "utilities/offset_helper.h"
#include "utilities/path_resolver.h"
#include "utilities/raw_image_utils.h"

extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

namespace atelier::util {

namespace {

std::string Local(const QString& path) { return path.toLocal8Bit().toStdString(); }

// Two lens frames side by side: both square and of one size, else nothing
// (with a V line) rather than a copy past the image's end.
bool Composite(const cv::Mat& first, const cv::Mat& second, cv::Mat& out) {
  // Two 2880x2880 frames pass and become one 5760x2880 picture.
  if (first.empty() || first.rows != first.cols || first.size() != second.size() || first.type() != second.type()) {
    LLOG(VERBOSE) << "lens frames of " << first.cols << "x" << first.rows << " and " << second.cols << "x"
                  << second.rows << " are not two equal squares: no snapshot";
    return false;
  }
  // The pixels are copied into out, so both inputs may be freed afterwards.
  cv::hconcat(first, second, out);
  return true;
}

// A photo with more rows than columns holds its lens images one above the
// other: they go side by side.
cv::Mat StackedSideBySide(const cv::Mat& image) {
  // A wide or square photo is returned as it is, sharing its pixels with the argument.
  if (image.cols >= image.rows) return image;
  const int half = image.rows / 2;
  // Each half must be a square: 3000 columns by 6000 rows passes, 3000 by 4000 does not and gives
  // an empty image.
  if (image.cols != half) {
    LLOG(VERBOSE) << "a stacked photo of " << image.cols << "x" << image.rows << " is not two squares";
    return cv::Mat();
  }
  return DngUtility::stackedToSideBySide(image);
}

// The user's photo, when it decodes whole and within the memory the program
// holds (a cut, damaged or oversized JPEG is refused and logged with its
// cause, before anything is allocated for it).
cv::Mat ReadPhoto(const QString& path) {
  std::string why;
  cv::Mat photo = rir::ReadWholePicture(Local(path), cv::IMREAD_COLOR, &why);
  if (photo.empty()) LLOG(WARNING) << "no snapshot of the photo: " << why;
  return photo;
}

// The scaled frame's BGR rows, as a header over its first plane.
cv::Mat BgrHeader(const std::shared_ptr<AVFrame>& frame) {
  // No pixels are copied, so the header is valid only while the frame lives. The line size is
  // passed as the step because FFmpeg may pad its rows.
  return cv::Mat(frame->height, frame->width, CV_8UC3, frame->data[0], static_cast<size_t>(frame->linesize[0]));
}

}  // namespace

// Gives the picture at timeMs for a video, or the whole photo, where the time plays no part. On
// failure image is left as it was, so a caller should pass an empty one and test it afterwards.
void Helpers::getSnapshot(const QString& path, cv::Mat& image, int64_t timeMs) {
  if (path.isEmpty()) return;
  if (PathResolver::getFileMediaType(path) != 1) {
    const cv::Mat read = ReadPhoto(path);
    if (read.empty()) return;
    const cv::Mat result = StackedSideBySide(read);
    if (!result.empty()) image = result;
    return;
  }
  cor::InitFFmpeg();
  const QStringList files = PathResolver::resolveInputFileNames(path);
  if (files.isEmpty()) return;
  cor::VideoParser first(Local(files[0]));
  if (!first.Open()) {
    LLOG(VERBOSE) << "Failed to open file for snapshot.";
    return;
  }
  std::shared_ptr<AVFrame> frame;
  // A nonzero code is a failure, and so is a success without a frame.
  if (const int code = first.ScreenshotAt(timeMs, frame); code != 0 || !frame) {
    LLOG(VERBOSE) << "Screenshot failed with code: " << code;
    return;
  }
  // The output size is the frame's own, so this step only converts the pixels to BGR, the channel
  // order OpenCV expects.
  cor::Scaler scaler(frame->width, frame->height, AV_PIX_FMT_BGR24, SWS_FAST_BILINEAR);
  if (!scaler.EnsureContext(frame)) {
    LLOG(VERBOSE) << "Failed to initialize scaler";
    return;
  }
  std::shared_ptr<AVFrame> scaled;
  if (const int code = scaler.ScaleFrame(frame, scaled); code < 0) {
    LLOG(VERBOSE) << "Failed to scale frame with code: " << code;
    return;
  }
  const cv::Mat a = BgrHeader(scaled);
  if (files.size() < 2) {
    // The clone is needed because a points into scaled, which is freed when this function returns.
    image = a.clone();
    return;
  }
  cor::VideoParser second(Local(files[1]));
  if (!second.Open()) {
    LLOG(VERBOSE) << "Failed to open file for snapshot.";
    return;
  }
  std::shared_ptr<AVFrame> other;
  if (const int code = second.ScreenshotAt(timeMs, other); code != 0 || !other) {
    LLOG(VERBOSE) << "Screenshot failed with code: " << code;
    return;
  }
  // The scaler reads only frames of the first frame's geometry.
  std::shared_ptr<AVFrame> otherScaled;
  if (const int code = scaler.ScaleFrame(other, otherScaled); code < 0) {
    LLOG(VERBOSE) << "Failed to scale frame with code: " << code;
    return;
  }
  cv::Mat composite;
  // Image is set only once both lenses are joined; a failure in the second file never leaves a
  // picture of one lens.
  if (Composite(a, BgrHeader(otherScaled), composite)) image = composite;
}

// Opens each file once for the whole list of times, where getSnapshot would reopen them for each
// picture. The result can be shorter than timesMs: a failure in the first file ends the list and
// keeps the pictures taken so far, while a failure in the second file, or a pair that does not
// join, drops them all. Photos give an empty list.
std::vector<cv::Mat> Helpers::getSnapshotsForVideo(const QString& path, const std::vector<int64_t>& timesMs) {
  if (path.isEmpty() || PathResolver::getFileMediaType(path) != 1) return {};
  cor::InitFFmpeg();
  const QStringList files = PathResolver::resolveInputFileNames(path);
  if (files.isEmpty()) return {};
  cor::VideoParser first(Local(files[0]));
  if (!first.Open()) {
    LLOG(VERBOSE) << "Failed to open *_00_* file for snapshot";
    return {};
  }
  // Stays null for footage in one file, which the loop uses to skip the joining.
  std::unique_ptr<cor::VideoParser> second;
  if (files.size() >= 2) {
    second = std::make_unique<cor::VideoParser>(Local(files[1]));
    if (!second->Open()) {
      LLOG(VERBOSE) << "Failed to open *_10_* file for snapshot.";
      return {};
    }
  }
  std::vector<cv::Mat> images;
  for (int64_t time : timesMs) {
    std::shared_ptr<AVFrame> frame;
    if (const int code = first.ScreenshotAt(time, frame); code != 0 || !frame) {
      LLOG(VERBOSE) << "Screenshot failed with code: " << code;
      return images;
    }
    const std::shared_ptr<cv::Mat> a = FrameConversion::frameToMat(frame);
    if (!a) return images;
    if (!second) {
      images.push_back(a->clone());
      continue;
    }
    std::shared_ptr<AVFrame> other;
    if (const int code = second->ScreenshotAt(time, other); code != 0 || !other) {
      LLOG(VERBOSE) << "Screenshot failed with code: " << code;
      return {};
    }
    const std::shared_ptr<cv::Mat> b = FrameConversion::frameToMat(other);
    // Declared inside the loop on purpose: push_back copies only the header, and hconcat would
    // reuse a buffer of the same size, so a shared composite would overwrite the pictures already
    // listed.
    cv::Mat composite;
    if (!b || !Composite(*a, *b, composite)) return {};
    images.push_back(composite);
  }
  return images;
}

// Tests which lens offset fits the picture best: the plain one (0), the waterproof case (1) or the
// diving case (3). The candidates are derived from the file's own offset and scored on frames
// taken from it. 0 also stands for each failure and for cameras that are not handled, so it does
// not prove that no case was used.
int Helpers::detectCaseType(const QString& path) {
  if (path.isEmpty()) return 0;
  std::shared_ptr<orxrender::Asset> asset;
  if (PathResolver::getFileMediaType(path) == 1) {
    asset = std::make_shared<orxrender::VideoAsset>(Local(path), orxrender::kNoNetworkId);
    if (!asset->Parse(orxrender::ExtraMetadata)) return 0;
  } else {
    asset = std::make_shared<orxrender::ImageAsset>(Local(path), orxrender::kNoNetworkId);
    // Photos are parsed for Exif as well, which the video branch does not ask for.
    if (!asset->Parse(orxrender::ExtraMetadata | orxrender::Exif)) return 0;
  }
  if (asset->GetOffset().empty()) return 0;
  std::string offset = orxrender::Source::ResolveRenderOffsetForAsset(asset.get(), ZedeVazurozaRer::ShellFlags());
  const bool dng = isDngFile(Local(path));
  // This must come before the candidates are built, since both case offsets are derived from the
  // adjusted one.
  if (dng) offset = OffsetHelper::adjustOffsetForAccessory(offset, asset, true);
  std::vector<std::string> candidates{offset};
  std::map<std::string, int> codes{{offset, 0}};
  const orxrender::CorvanaCamera* camera = asset->GetCamera();
  // Only these two cameras are tested for a case. Leaving here spares the others the decoding of
  // frames.
  if (camera != &orxrender::kHeron2Camera && camera != &orxrender::kHeronRCamera) return 0;
  const std::string waterproof = OffsetHelper::protectionCaseOffset(offset, 1, asset);
  const std::string diving = OffsetHelper::protectionCaseOffset(offset, 3, asset);
  candidates.push_back(waterproof);
  candidates.push_back(diving);
  codes[waterproof] = 1;
  codes[diving] = 3;
  std::vector<cv::Mat> frames;
  if (asset->IsVideo()) {
    const auto* video = dynamic_cast<const orxrender::VideoAsset*>(asset.get());
    const int64_t duration = video ? static_cast<int64_t>(video->GetDuration() * 1000) : 0;
    // Samples at 10, 50 and 90 percent of the length: a clip of 60000 ms is read at 6000, 30000
    // and 54000. Should a later one fail to decode, the scoring works with those already taken.
    frames = getSnapshotsForVideo(path, {static_cast<int64_t>(duration * 0.1), static_cast<int64_t>(duration * 0.5),
                                         static_cast<int64_t>(duration * 0.9)});
  } else {
    cv::Mat photo;
    if (dng) {
      cv::Mat rgb;
      // The DNG loader gives RGB while ReadPhoto gives BGR, so the channels are swapped to hand
      // the scoring one order in both cases.
      if (DngUtility::loadDngFileSideBySide(Local(path), rgb)) cv::cvtColor(rgb, photo, cv::COLOR_RGB2BGR);
    } else {
      photo = ReadPhoto(path);
    }
    // An unreadable photo leaves nothing to compare: no case.
    if (photo.empty()) return 0;
    frames.push_back(photo);
  }
  if (frames.empty()) return 0;
  const std::string chosen = cor::CheckInputOffsets(candidates, frames, std::string(), {});
  const auto found = codes.find(chosen);
  // The winner is returned as offset text and is turned back into its code through the map; a text
  // that is not among the candidates counts as no case.
  return found == codes.end() ? 0 : found->second;
}

// Visits the project files that lie directly in the folders one level below the project root;
// deeper ones are not reached. A file that cannot be loaded or saved is logged and the loop goes
// on, so one damaged project does not stop the rest.
void Helpers::resetCaseDetectionResults() {
  const QDir root(PathResolver::getProjectRootLocation());
  for (const QString& folder : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    const QDir sub(root.filePath(folder));
    for (const QString& name : sub.entryList({"*.corprj"}, QDir::Files, QDir::Name)) {
      const QString path = root.path() + "/" + folder + "/" + name;
      // Whitespace is preserved so that text inside the project survives being loaded and written
      // back.
      tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
      if (document.LoadFile(Local(path).c_str()) != tinyxml2::XML_SUCCESS) {
        LLOG(VERBOSE) << "reset detection results: failed to load " << Local(path);
        continue;
      }
      tinyxml2::XMLElement* project = document.FirstChildElement();
      tinyxml2::XMLElement* preference = project ? project->FirstChildElement("preference") : nullptr;
      if (!preference) continue;
      // 100 is a value detectCaseType does not return, so it cannot be mistaken for a detected
      // result. A project without a rendering element is still written back, with no attribute
      // added.
      if (tinyxml2::XMLElement* rendering = preference->FirstChildElement("rendering"))
        rendering->SetAttribute("accessory", 100);
      // Written aside and renamed over the project: a crash leaves the old
      // file or the new one.
      tinyxml2::XMLPrinter printer(nullptr, false);
      document.Print(&printer);
      // A write the disk cuts short is no error to Qt ("Unknown error" at
      // most): the system's reason is errno, taken at the step that failed.
      QSaveFile file(path);
      // Cleared first so that an error left over from an earlier call is not reported as the
      // cause.
      errno = 0;
      // The steps stop at the first failure, and without a commit QSaveFile discards its temporary
      // file and leaves the project as it was. CStrSize counts the closing null character, hence
      // the 1 taken off.
      const bool saved = file.open(QIODevice::WriteOnly) &&
                         file.write(printer.CStr(), printer.CStrSize() - 1) == printer.CStrSize() - 1 && file.flush() &&
                         file.commit();
      // Copied at once, because the logging below may itself change errno.
      const int cause = errno;
      if (!saved)
        LLOG(ERROR) << "reset detection results: failed to save " << Local(path) << ": "
                    << (cause != 0 ? std::strerror(cause) : file.errorString().toLocal8Bit().toStdString());
    }
  }
}

}  // namespace atelier::util
