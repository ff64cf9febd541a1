// The preparation of a thumbnail task on the worker: offset, view kind,
// render size and source frames from the footage itself.
#include <QFileInfo>
#include <algorithm>
#include <thread>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include "Source/VideoAsset.h"
#include "app/atelier_application.h"
#include "av_toolbox/media_sample.h"
#include "av_toolbox/scaler.h"
#include "farsight/model/frame_analyzer_manager.h"
#include "farsight/model/quat_tracker_controller.h"
#include "llog/llog.h"
#include "meta_data/metadata_cache.h"
#include "models/project_settings.h"
#include "models/source_group.h"
#include "models/source_group_manager.h"
#include "models/stitching_prefs.h"
#include "player/Clip.h"
#include "rir/burst_frame.h"
#include "rir/dng.h"
#include "thumbnail/async_thumbnail_service.h"
#include "thumbnail/frame_extractor.h"
#include "utilities/frame_conversion.h"
#include "utilities/helpers.h"
#include "utilities/offset_helper.h"
#include "utilities/path_resolver.h"
#include "utilities/raw_image_utils.h"

namespace atelier {

namespace {

bool isQuill(const CorvaMetaData& metadata) { return metadata.GetCameraType() == "Corvana Quill"; }

// The offset of panoramic footage for the accessory of its project.
std::string accessoryOffset(const std::shared_ptr<CorvaMetaData>& metadata, std::string offset) {
  if (metadata->GetMediaType()->GetCode() != 1) return offset;
  const std::shared_ptr<SourceGroup> group = metadata->GetSourceGroup();
  const std::shared_ptr<ProjectSettings> project = group ? group->projectSettings() : nullptr;
  if (!project || !project->stitchingPrefs()) return offset;
  return OffsetHelper::protectionCaseOffset(offset, project->stitchingPrefs()->accessory, metadata->GetAsset());
}

// Source pixels a picture pixel needs at most: the sphere's view of 67.5
// degrees over a lens circle of about 190 degrees takes under six.
constexpr int kSourcePixelsPerPicturePixel = 6;

// The photo only when it decodes whole: the decoder fills a JPEG cut short
// or damaged with grey and only warns, and such a thumbnail would show a
// picture the photo does not hold. A JPEG is decoded at the smallest of the
// decoder's reductions (a half, a quarter, an eighth) that still gives the
// picture of renderWidth x renderHeight what it needs, and made no wider
// than that before it goes to the renderer: a 16384 x 16384 photo then
// takes a few hundred MB, not gigabytes. The picture keeps its proportions,
// so the lens offset's coordinates (relative to the picture) still hold.
// `why` receives the refusal (the file and the cause).
std::shared_ptr<AVFrame> readPhoto(const std::string& path, int renderWidth, int renderHeight, std::string& why) {
  const int wanted = (kSourcePixelsPerPicturePixel * std::max(renderWidth, renderHeight) + 1) & ~1;
  int flags = cv::IMREAD_COLOR;
  if (cv::Size claimed; wanted > 0 && rir::JpegFileSize(path, claimed)) {
    const int longer = std::max(claimed.width, claimed.height);
    const struct {
      int denominator, flags;
    } reductions[] = {{8, cv::IMREAD_REDUCED_COLOR_8}, {4, cv::IMREAD_REDUCED_COLOR_4}, {2, cv::IMREAD_REDUCED_COLOR_2}};
    for (const auto& r : reductions) {
      if (longer / r.denominator >= wanted) {
        flags = r.flags;
        break;
      }
    }
  }
  cv::Mat image = rir::ReadWholePicture(path, flags, &why);
  if (image.rows == 0 || image.cols == 0) {
    LLOG(ERROR) << "AsyncThumbnailService: no thumbnail of the photo: " << why;
    return nullptr;
  }
  if (wanted > 0 && std::max(image.cols, image.rows) > wanted) {
    const double scale = static_cast<double>(wanted) / std::max(image.cols, image.rows);
    const cv::Size size(std::max(2, static_cast<int>(image.cols * scale) & ~1),
                        std::max(2, static_cast<int>(image.rows * scale) & ~1));
    cv::Mat small;
    cv::resize(image, small, size, 0, 0, cv::INTER_AREA);
    image = small;
  }
  return util::FrameConversion::matToFrame(image, AV_PIX_FMT_YUV420P);
}

// A DNG developed for its thumbnail, or the refusal naming the file and the
// reader's cause (a file cut short names the tag whose data lies past its
// end) in `why`.
std::shared_ptr<AVFrame> readDng(const std::string& path, std::string& why) {
  std::shared_ptr<AVFrame> frame = DngUtility::loadConvertedDngAsFrame(path);
  if (frame) return frame;
  rir::Dng dng;
  why = path + ": " + (dng.Read(path) != 0 ? dng.GetReadError() : std::string("its raw does not develop"));
  LLOG(ERROR) << "AsyncThumbnailService: no thumbnail of the raw: " << why;
  return nullptr;
}

// A video's frames made no wider than the picture needs before they go to
// the renderer: a 5.7K frame uploaded whole for a strip cell costs its
// memory and its copies for nothing. The frame keeps its proportions, so the
// lens offset's coordinates (relative to the frame) still hold.
void shrinkToPicture(cor::VideoSampleGroup& group, int renderWidth, int renderHeight) {
  const int wanted = (kSourcePixelsPerPicturePixel * std::max(renderWidth, renderHeight) + 1) & ~1;
  if (wanted <= 0) return;
  for (const std::shared_ptr<cor::MediaSample>& sample : group.samples) {
    const std::shared_ptr<AVFrame> frame = sample ? sample->GetFrame() : nullptr;
    if (!frame || frame->hw_frames_ctx || frame->width <= wanted || frame->height <= 0) continue;
    const int height = std::max(2, static_cast<int>((static_cast<int64_t>(frame->height) * wanted / frame->width) & ~1));
    cor::Scaler scaler(wanted, height, frame->format, SWS_AREA);
    std::shared_ptr<AVFrame> small;
    if (!scaler.EnsureContext(frame) || scaler.ScaleFrame(frame, small) < 0 || !small) continue;
    sample->SetFrame(small);
  }
}

std::shared_ptr<cor::VideoSampleGroup> groupOf(const std::shared_ptr<AVFrame>& frame) {
  if (!frame) return nullptr;
  return std::make_shared<cor::VideoSampleGroup>(
      std::vector<std::shared_ptr<cor::MediaSample>>{cor::NewMediaSampleWithFrame(frame)},
      std::vector<std::shared_ptr<cor::MediaSample>>{});
}

}  // namespace

void AsyncThumbnailService::adjustWideAngleRenderSize(const std::shared_ptr<CorvaMetaData>& metadata,
                                                      ThumbnailTask& task) {
  if (!metadata || task.square == 0 || !metadata->IsWideAngle()) return;
  const DisplaySize size = metadata->GetDisplaySize();
  const int32_t a = size.width, b = size.height;
  struct Row {
    bool matches;
    int32_t width, height;
  };
  const Row rows[] = {
      {9 * a == 16 * b, 800, 450}, {3 * a == 4 * b, 800, 600}, {4 * a == 3 * b, 600, 800},
      {2 * a == 3 * b, 600, 400},  {16 * a == 9 * b, 450, 800}, {a == 5312 && b == 3552, 598, 400},
      {a == 3552 && b == 5312, 400, 598},
  };
  for (const Row& row : rows) {
    if (!row.matches) continue;
    task.renderWidth = row.width;
    task.renderHeight = row.height;
    return;
  }
}

void AsyncThumbnailService::preprocessTask(ThumbnailTask& task) {
  if (!running_.load()) return;
  task.renderWidth = task.width;
  task.renderHeight = task.height;
  if (!isExistingFile(task.filePath.toLocal8Bit().toStdString())) {
    preprocessGroup(task);
    return;
  }
  const std::shared_ptr<CorvaMetaData> metadata = MetadataCache::instance().getMetadata(task.filePath, true);
  task.offset = accessoryOffset(metadata, metadata->GetStoredOffset());
  if (task.viewKind == 1) {
    // The camera of an auto-framed clip looks at its tracked subject at the
    // tile's time, as the clip's preview and export do. A clip the file's
    // analysis does not hold has no view to draw: the task fails (no frame).
    const auto sequence = AnalysisTaskManager::getSequence(task.filePath, task.clipId);
    if (!sequence && task.clipId > 0) {
      LLOG(ERROR) << "AsyncThumbnailService: " << task.filePath.toLocal8Bit().constData()
                  << " has no auto-framed clip " << task.clipId;
      return;
    }
    if (sequence) task.viewMatrix = QuatTrackerController({sequence}).rotationMatrixAt(task.timeStampMs);
  }
  const int mediaType = metadata->GetMediaType()->GetCode();
  if (metadata->IsWideAngle() || isQuill(*metadata)) task.viewKind = 2;
  if (mediaType == 0) {
    task.viewKind = 3;
    task.renderWidth = 2 * task.renderHeight;
  }
  if (metadata->IsBulletTime()) task.viewKind = 1;
  adjustWideAngleRenderSize(metadata, task);

  if (metadata->IsVideo()) {
    preprocessVideo(task, metadata);
    return;
  }
  std::shared_ptr<AVFrame> frame;
  const std::string path = task.filePath.toLocal8Bit().toStdString();
  if (metadata->IsDng()) {
    if (!task.offset.empty()) task.offset = OffsetHelper::adjustOffsetForAccessory(task.offset, metadata->GetAsset(), true);
    frame = readDng(path, task.failure);
  } else {
    frame = readPhoto(path, task.renderWidth, task.renderHeight, task.failure);
  }
  task.frameGroup = groupOf(frame);
}

void AsyncThumbnailService::preprocessVideo(ThumbnailTask& task, const std::shared_ptr<CorvaMetaData>& metadata) {
  bool reuse = false;
  {
    // The extractor is reused only for the file it was built for: after a
    // failed extraction of another file the last render model's path is not
    // the extractor's.
    std::lock_guard<std::mutex> lock(extractorMutex_);
    reuse = extractor_ && extractorPath_ == task.filePath;
  }
  if (reuse) {
    LLOG(INFO) << "AsyncThumbnailService: reuse old frame extractor";
  } else {
    const std::shared_ptr<SourceGroup> group = metadata->GetSourceGroup();
    if (!group) {
      LLOG(ERROR) << "AsyncThumbnailService: source group is empty!!!";
      return;
    }
    std::vector<std::string> urls;
    for (const QString& path : group->paths()) {
      LLOG(INFO) << "source paths for thumbnail fetcher: " << path.toLocal8Bit().constData();
      urls.push_back(path.toLocal8Bit().toStdString());
    }
    const auto video = std::dynamic_pointer_cast<orxrender::VideoAsset>(metadata->GetAsset());
    if (!video) {
      LLOG(ERROR) << "AsyncThumbnailService: asset is empty!!!";
      return;
    }
    const double duration = video->GetDuration() * 1000.0;
    auto config = std::dynamic_pointer_cast<cor::FileClipConfig>(
        cor::FileClip(urls, 0.0, duration, duration, cor::AVType::VIDEO, std::vector<cor::TimeScale>{}, 0.0, 1.0,
                      1.0, 0.0, 0.0, false, 0.0, 0.0, false, 0.0)
            .GetConfig());
    // The first file's media ends where its trailer starts (a motion-JPEG
    // static time-lapse is read within it).
    config->mediaSizes = {util::Helpers::getMediaDataSize(metadata)};
    auto clip = std::make_shared<cor::FileClip>(config);
    std::shared_ptr<FrameExtractor> old;
    {
      std::lock_guard<std::mutex> lock(extractorMutex_);
      old = std::move(extractor_);
      extractorPath_.clear();
    }
    if (old) old->Stop();
    old.reset();
    // The files are opened without the extractor lock, which the stop at
    // the program's exit takes, and on a thread of their own: an open that
    // blocks (a share that stopped answering) holds neither the stop nor
    // the worker past the extraction's limit.
    std::shared_ptr<FrameExtractor> built =
        FrameExtractor::Open(std::move(clip), taskTimeLimit_, [this] { return running_.load(); });
    std::lock_guard<std::mutex> lock(extractorMutex_);
    if (!running_.load() || !built) return;  // stopped meanwhile, or not opened: no new extractor
    extractor_ = std::move(built);
    extractorPath_ = task.filePath;
  }
  // The extraction runs without the extractor lock: a stop meanwhile (the
  // window's close) stops the extractor at once rather than waiting for it.
  std::shared_ptr<FrameExtractor> extractor;
  {
    std::lock_guard<std::mutex> lock(extractorMutex_);
    extractor = extractor_;
  }
  if (!extractor) {
    LLOG(ERROR) << "AsyncThumbnailService: frame extractor is empty!!!";
    return;
  }
  task.frameGroup = extractor->Extract(task.timeStampMs, taskTimeLimit_);
  if (extractor->timedOut()) {
    // It let go its readers still inside the file: the next request builds
    // a new one.
    std::lock_guard<std::mutex> lock(extractorMutex_);
    if (extractor_ == extractor) {
      extractor_.reset();
      extractorPath_.clear();
    }
  }
  if (task.frameGroup) {
    for (const auto& sample : task.frameGroup->samples) sample->GetMeta()->srcTime = static_cast<double>(task.timeStampMs);
    shrinkToPicture(*task.frameGroup, task.renderWidth, task.renderHeight);
  }
}

void AsyncThumbnailService::preprocessGroup(ThumbnailTask& task) {
  const AtelierApplication* app = AtelierApplication::instance();
  const std::shared_ptr<SourceGroup> group =
      app && app->sourceGroupManager() ? app->sourceGroupManager()->getSourceGroup(task.filePath) : nullptr;
  if (!group || group->paths().isEmpty()) {
    LLOG(ERROR) << "AsyncThumbnailService: source group is empty for: " << task.filePath.toLocal8Bit().constData();
    return;
  }
  const QString first = group->paths().first();
  const std::shared_ptr<CorvaMetaData> metadata = MetadataCache::instance().getMetadata(first, true);
  if (metadata->IsWideAngle() || isQuill(*metadata)) task.viewKind = 2;
  if (metadata->GetMediaType()->GetCode() == 0) {
    task.viewKind = 3;
    task.renderWidth = 2 * task.renderHeight;
  }
  adjustWideAngleRenderSize(metadata, task);
  std::string offset = accessoryOffset(metadata, metadata->GetStoredOffset());
  std::shared_ptr<AVFrame> frame;
  switch (group->footageType()) {
    case 4:
    case 10:
      if (metadata->IsDng() && !offset.empty())
        offset = OffsetHelper::adjustOffsetForAccessory(offset, metadata->GetAsset(), true);
      frame = group->processedFrame();
      // No merge: the member that did not read names the cause.
      if (!frame) task.failure = group->processedFailure().toLocal8Bit().toStdString();
      break;
    case 5:
    case 7:
      if (metadata->IsDng()) {
        if (!offset.empty()) offset = OffsetHelper::adjustOffsetForAccessory(offset, metadata->GetAsset(), true);
        frame = group->processedFrame();
        // A series of raw pictures holds no processed picture: its first
        // member, developed, stands for it as a JPEG series's first does.
        if (!frame) frame = readDng(first.toLocal8Bit().toStdString(), task.failure);
      } else {
        frame = readPhoto(first.toLocal8Bit().toStdString(), task.renderWidth, task.renderHeight, task.failure);
      }
      break;
    default:
      break;
  }
  task.frameGroup = groupOf(frame);
  task.offset = offset;
}

}  // namespace atelier
