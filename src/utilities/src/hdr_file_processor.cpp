// Photo groups into one picture: HDR brackets and night bursts, for previews
// and for export (see raw_image_utils.h).
#include <av_toolbox/frame_util.h>
#include <cstring>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "isp/render_options.h"
#include "llog/llog.h"
#include "mbb_hdr/BracketHdrMerger.h"
#include "meta_data/corva_metadata.h"
#include "meta_data/metadata_cache.h"
#include "rir/dng.h"
#include "rir/hdr_plus.h"
#include "rir/raw_hdr.h"
#include "rir/burst_frame.h"
#include "rir/superNight.h"
#include "utilities/path_resolver.h"
#include "utilities/raw_image_utils.h"

extern "C" {
#include <libavutil/frame.h>
}

namespace atelier {
namespace {

// The night stacker's gain cap for photo groups.
constexpr int32_t kNightMaxIso = 3200;

std::string Local(const QString& path) { return path.toLocal8Bit().toStdString(); }

// An 8-bit BGR picture as an RGB24 frame (alignment 1); null when empty.
std::shared_ptr<AVFrame> FrameOfBgr(cv::Mat& image) {
  if (image.empty()) return nullptr;
  cv::cvtColor(image, image, cv::COLOR_BGR2RGB);
  std::shared_ptr<AVFrame> frame = cor::NewVideoFrame(image.cols, image.rows, AV_PIX_FMT_RGB24, 1);
  if (!frame) return nullptr;
  for (int y = 0; y < image.rows; ++y)
    std::memcpy(frame->data[0] + static_cast<size_t>(y) * frame->linesize[0], image.ptr(y),
                static_cast<size_t>(image.cols) * 3);
  return frame;
}

// The raw mosaic of a DNG, or empty with "FILE: cause" in `why` in the
// reader's words (a file cut short names the tag whose data lies past its
// end), as the export's refusal of the group names it.
cv::Mat ReadDngRaw(rir::Dng& dng, const std::string& local, std::string& why) {
  if (dng.Read(local) != 0) {
    why = local + ": " + dng.GetReadError();
  } else {
    try {
      return dng.GetRawImage();
    } catch (const rir::DngException& e) {
      why = local + ": " + e.reason();
    }
  }
  LLOG(ERROR) << "failed to read the raw of " << why;
  return cv::Mat();
}

// Every file of the list read by our DNG reader: the wrappers, their raws
// and records in list order; false at the first file that does not read,
// named with its cause in *failure (when given).
struct RawBracket {
  std::vector<std::shared_ptr<rir::Dng>> files;
  std::vector<cv::Mat> raws;
  std::vector<rir::DngImageParams> params;
};

bool ReadRawBracket(const QStringList& paths, RawBracket& bracket, std::string* failure = nullptr) {
  for (const QString& path : paths) {
    auto dng = std::make_shared<rir::Dng>();
    std::string why;
    cv::Mat raw = ReadDngRaw(*dng, Local(path), why);
    if (raw.empty()) {
      if (failure && failure->empty()) *failure = why;
      return false;
    }
    bracket.raws.push_back(raw);
    bracket.params.push_back(dng->GetImageParams());
    bracket.files.push_back(std::move(dng));
  }
  return true;
}

// The bracket merger leaves its output untouched below three brackets:
// such a group is refused with an E line rather than shown or saved empty.
bool HasThreeBrackets(const RawBracket& bracket, const QStringList& paths) {
  if (bracket.raws.size() >= 3) return true;
  LLOG(ERROR) << "a raw bracket needs three files, not " << bracket.raws.size() << ": " << Local(paths[0])
              << " is not merged";
  return false;
}

rir::HdrRenderOptions NightOptions() {
  rir::HdrRenderOptions options;
  options.maxIso = kNightMaxIso;
  return options;
}

// A stacking step's status: false with an E line naming the step.
bool StepOk(const rir::Status& status, const char* function, const char* step) {
  if (status.ok()) return true;
  LLOG(ERROR) << function << ": night raw stacking failed in " << step << ": " << status.ToString();
  return false;
}

}  // namespace

std::vector<cv::Mat> HDRFileProcessor::readImageSequence(const QStringList& paths, std::string* failure) {
  std::vector<cv::Mat> images;
  for (const QString& path : paths) {
    const std::string local = Local(path);
    cv::Mat image;
    std::string why;
    if (isDngFile(local)) {
      rir::Dng dng;
      image = ReadDngRaw(dng, local, why);
    } else {
      // A frame whose data ends before its picture does is refused, never
      // merged with its missing rows grey.
      image = rir::ReadBurstFrame(local, &why);
      if (image.empty()) LLOG(ERROR) << why;
    }
    if (image.empty()) {
      LLOG(ERROR) << "failed to read one of HDR sequence: " << local;
      if (failure && failure->empty()) *failure = why;
      continue;
    }
    images.push_back(image);
  }
  return images;
}

std::shared_ptr<AVFrame> HDRFileProcessor::processHDRSequence(const QStringList& paths, int* errorCode,
                                                              std::string* failure) {
  if (paths.isEmpty()) return nullptr;
  cv::Mat merged;
  if (isDngFile(Local(paths[0]))) {
    merged = mergeRawBracketsForPreview(paths, true, failure);
  } else {
    std::vector<cv::Mat> brackets = readImageSequence(paths, failure);
    if (brackets.empty()) {
      LLOG(ERROR) << "failed to load jpeg sequence for HDR";
      return nullptr;
    }
    std::string offset;
    if (const auto meta = MetadataCache::instance().getMetadata(paths[0], false)) offset = meta->GetStoredOffset();
    // Without the lens offset the merger cannot align the brackets: they are
    // merged as they are, and there is no alignment error or common crop to
    // judge the movement by.
    const bool aligned = !offset.empty();
    if (!aligned)
      LLOG(WARNING) << "no lens offset in the metadata of " << Local(paths[0])
                    << ": the HDR brackets are merged unaligned";
    rir::BracketHdrMerger merger;
    if (merger.merge(brackets, merged, offset) != 0) {
      LLOG(ERROR) << "Failed to runHDR on sequence: " << Local(paths[0]);
      return nullptr;
    }
    const double width = merged.cols;
    if (!aligned) {
      // kept as merged
    } else if (merger.maxProjErr > 8.0 || width * 0.95 > merger.cropWidth) {
      LLOG(WARNING) << "Too much movement for HDR Group merge~~";
      if (errorCode) *errorCode = 1;
    } else if (width * 0.99 > merger.cropWidth) {
      const cv::Rect crop(merger.cropX, merger.cropY, merger.cropWidth, merger.cropHeight);
      cv::Mat resized;
      cv::resize(merged(crop & cv::Rect(0, 0, merged.cols, merged.rows)).clone(), resized, merged.size(), 0, 0,
                 cv::INTER_LINEAR);
      merged = resized;
    }
  }
  return FrameOfBgr(merged);
}

cv::Mat HDRFileProcessor::mergeRawBracketsForPreview(const QStringList& paths, bool upright, std::string* failure) {
  if (paths.isEmpty()) return cv::Mat();
  RawBracket bracket;
  if (!ReadRawBracket(paths, bracket, failure) || !HasThreeBrackets(bracket, paths)) return cv::Mat();
  if (!upright)
    for (rir::DngImageParams& params : bracket.params) params.orientation = 0;
  rir::rawStacking::Raw_hdr merger;
  merger.SetImageParams(bracket.params);
  cv::Mat image;
  const rir::Status status = merger.MergeAndRender(bracket.raws, image, false);
  if (!status.ok()) {
    LLOG(ERROR) << "raw bracket merge failed: " << status.ToString();
    return cv::Mat();
  }
  return DngUtility::stackedToSideBySide(image, bracket.params.front().orientation);
}

std::shared_ptr<rir::Dng> HDRFileProcessor::mergeRawBracketsForExport(const QStringList& paths) {
  if (paths.isEmpty()) return nullptr;
  RawBracket bracket;
  // The merger leaves its output untouched below three brackets: that empty
  // raw must not reach the exported DNG.
  if (!ReadRawBracket(paths, bracket) || !HasThreeBrackets(bracket, paths)) return nullptr;
  rir::rawStacking::Raw_hdr merger;
  merger.SetImageParams(bracket.params);
  cv::Mat raw;
  const rir::Status status = merger.MergeRaw(bracket.raws, raw, false, true);
  if (!status.ok() || raw.empty()) {
    LLOG(ERROR) << "raw bracket merge failed: " << status.ToString();
    return nullptr;
  }
  try {
    bracket.files[0]->SetRawImage(raw);
  } catch (const rir::DngException& e) {
    LLOG(ERROR) << "the merged raw does not fit " << Local(paths[0]) << ": " << e.reason();
    return nullptr;
  }
  return bracket.files[0];
}

std::shared_ptr<AVFrame> HDRFileProcessor::processSuperNightSequence(const QStringList& paths, std::string* failure) {
  if (paths.isEmpty()) return nullptr;
  cv::Mat image;
  if (isDngFile(Local(paths[0]))) {
    image = processSuperNightRawStackingForPreview(paths);
  } else {
    std::vector<cv::Mat> images = readImageSequence(paths, failure);
    if (images.empty()) {
      LLOG(ERROR) << "failed to load jpeg sequence for super night";
      return nullptr;
    }
    std::swap(images.front(), images.back());
    rir::superNight night;
    night.cancel_ = false;
    night.computeType_ = rir::kComputeCpu;
    const rir::Status status = night.run(images, image);
    if (!status.ok()) {
      LLOG(ERROR) << "super night processor failed: " << status.ToString();
      return nullptr;
    }
  }
  return FrameOfBgr(image);
}

cv::Mat HDRFileProcessor::processSuperNightRawStackingForPreview(const QStringList& paths, bool upright) {
  if (readImageSequence(paths).empty()) {
    LLOG(ERROR) << "failed to load dng sequence for super night";
    return cv::Mat();
  }
  rir::HDR_Plus stacker(NightOptions());
  int32_t orientation = 0;
  for (int i = 0; i + 1 < paths.size(); ++i) {
    rir::Dng dng;
    if (dng.Read(Local(paths[i])) != 0) return cv::Mat();
    try {
      cv::Mat raw = dng.GetRawImage();
      rir::DngImageParams params = dng.GetImageParams();
      if (!upright) params.orientation = 0;
      if (i == 0) orientation = params.orientation;
      if (!StepOk(stacker.AddImage(raw, params), __func__, "AddImage")) return cv::Mat();
    } catch (const rir::DngException& e) {
      LLOG(ERROR) << "failed to read the raw of " << Local(paths[i]) << ": " << e.reason();
      return cv::Mat();
    }
  }
  cv::Mat image;
  if (!StepOk(stacker.Render(image), __func__, "Render")) return cv::Mat();
  return DngUtility::stackedToSideBySide(image, orientation);
}

std::shared_ptr<rir::Dng> HDRFileProcessor::processSuperNightRawStackingForExport(const QStringList& paths) {
  if (readImageSequence(paths).empty()) {
    LLOG(ERROR) << "failed to load dng sequence for super night";
    return nullptr;
  }
  rir::HDR_Plus stacker(NightOptions());
  std::shared_ptr<rir::Dng> first;
  try {
    for (int i = 0; i + 1 < paths.size(); ++i) {
      auto dng = std::make_shared<rir::Dng>();
      if (dng->Read(Local(paths[i])) != 0) return nullptr;
      if (!first) first = dng;
      cv::Mat raw = dng->GetRawImage();
      if (!StepOk(stacker.AddImage(raw, dng->GetImageParams()), __func__, "AddImage")) return nullptr;
    }
    if (!first) {
      LLOG(ERROR) << "a night burst of one file has nothing to stack: " << Local(paths[0]);
      return nullptr;
    }
    cv::Mat stacked;
    if (!StepOk(stacker.GetStackedRaw(stacked), __func__, "GetStackedRaw")) return nullptr;
    first->SetRawImage(stacked);
  } catch (const rir::DngException& e) {
    LLOG(ERROR) << "night raw stacking failed on " << Local(paths[0]) << ": " << e.reason();
    return nullptr;
  }
  return first;
}

cv::Mat HDRFileProcessor::renderStackedDngForPreview(const std::shared_ptr<rir::Dng>& dng) {
  if (!dng) return cv::Mat();
  rir::HDR_Plus stacker(NightOptions());
  cv::Mat image;
  try {
    cv::Mat raw = dng->GetRawImage();
    if (!StepOk(stacker.AddImage(raw, dng->GetImageParams()), __func__, "AddImage")) return cv::Mat();
  } catch (const rir::DngException& e) {
    LLOG(ERROR) << "the stacked DNG holds no raw: " << e.reason();
    return cv::Mat();
  }
  if (!StepOk(stacker.Render(image), __func__, "Render")) return cv::Mat();
  return image;
}

}  // namespace atelier
