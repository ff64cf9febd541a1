/*
 * Recomputes the stitching offset of a photo or video from a single frame. optimize() loads the
 * metadata's initial offset into lensOffset_, fetches the frame, and has calibrate() find the lens
 * circles and run the calibrator on them. calibrate() reads lens type and variant from
 * lensOffset_, so the offset must be set first. The finished signal carries the new offset, or the
 * one given to lensOffset_ when no frame could be read.
 */
#include "utilities/stitching_optimizer.h"

#include "Base/CorvanaCamera.h"
#include "LensOffset/LensOffset.h"
#include "Stitcher/CircleFinder.h"
#include "Source/RenderOffset.h"
#include "Stitcher/OffsetCalibrator.h"
#include "llog/llog.h"
#include "meta_data/corva_metadata.h"
#include "meta_data/metadata_cache.h"
#include "utilities/helpers.h"
#include "utilities/offset_helper.h"
#include "utilities/raw_image_utils.h"

namespace atelier {

namespace {

QString Q(const std::string& local) { return QString::fromLocal8Bit(local.c_str()); }

}  // namespace

StitchingOptimizer::StitchingOptimizer(std::string path, int64_t frameTimeMs, QObject* parent)
    : QObject(parent), path_(std::move(path)), frameTimeMs_(frameTimeMs), lensOffset_(std::make_unique<cor::LensOffset>()) {}

// Defined where LensOffset.h is included, because unique_ptr needs the complete type to delete it.
StitchingOptimizer::~StitchingOptimizer() = default;

void StitchingOptimizer::optimize() {
  emit optimizationStarted();
  const std::shared_ptr<CorvaMetaData> metadata = MetadataCache::instance().getMetadata(Q(path_), false);
  std::string offset = metadata->GetInitialOffset();
  const bool dng = metadata->IsDng();
  if (dng) offset = OffsetHelper::adjustOffsetForAccessory(offset, metadata->GetAsset(), true);
  lensOffset_->SetOffset(offset);
  const std::vector<cv::Mat> frames = collectFrames();
  std::string result = offset;
  if (!frames.empty()) {
    result = calibrate(frames);
    // The accessory adjustment made before calibration passed true; the result goes through the
    // same function with false before it is reported.
    if (dng) result = OffsetHelper::adjustOffsetForAccessory(result, metadata->GetAsset(), false);
  }
  emit optimizationFinished(Q(result));
}

std::vector<cv::Mat> StitchingOptimizer::collectFrames() const {
  const std::shared_ptr<CorvaMetaData> metadata = MetadataCache::instance().getMetadata(Q(path_), false);
  const cv::Mat frame = metadata->IsDng() ? loadDngFrame(path_) : videoFrameAt(path_, frameTimeMs_);
  if (frame.empty()) return {};
  return {frame};
}

cv::Mat StitchingOptimizer::loadDngFrame(const std::string& path) {
  cv::Mat raw;
  int width = 0, height = 0;
  if (DngUtility::readRawImage(path, raw, width, height) != 0 || raw.empty()) return cv::Mat();
  // The upper and lower halves of the raw image end up side by side: 3000 wide by 6000 high
  // becomes 6000 by 3000. An odd height loses its last row, as 7 gives a half of 3 and uses rows 0
  // to 5.
  const int half = height / 2;
  if (half == 0) return cv::Mat();
  cv::Mat frame(half, 2 * width, raw.type());
  raw.rowRange(0, half).copyTo(frame.colRange(0, width));
  raw.rowRange(half, 2 * half).copyTo(frame.colRange(width, 2 * width));
  return frame;
}

cv::Mat StitchingOptimizer::videoFrameAt(const std::string& path, int64_t timeMs) {
  // No status is checked here; a frame left empty is what collectFrames() turns into an empty
  // list.
  cv::Mat frame;
  util::Helpers::getSnapshot(Q(path), frame, timeMs);
  return frame;
}

std::string StitchingOptimizer::calibrate(const std::vector<cv::Mat>& frames) const {
  std::vector<int> types;
  // The first entry alone decides the lens type, so 0x0203 gives 3; an empty list gives 0.
  lensOffset_->GetLensTypes(types);
  // The low byte is the lens type; the variant sits in the high byte.
  const int lensType = types.empty() ? 0 : types[0] & 0xFF;
  int code = 0;
  lensOffset_->GetVariantCode(code);
  const int variant = ZedeVazurozaRer::ReduceVariantCode(code);
  const std::shared_ptr<CorvaMetaData> metadata = MetadataCache::instance().getMetadata(Q(path_), false);
  // The camera is compared by address, so this holds for the kHeronCamera object itself and not
  // for an equal copy.
  const int option = metadata->IsBulletTime() && metadata->GetCamera() == &orxrender::kHeronCamera ? 1 : 0;
  const cv::Mat& first = frames.front();
  std::vector<float> x, y, radius;
  cor::CircleFinder finder;
  cor::CircleFinder::Create(finder);
  finder.SetOption(option);
  finder.SetImageInfo(first.cols, first.rows, lensType, variant);
  finder.SetParams(0.0f, 0.0f, 0.5f, 1.0f);
  finder.SetParams(0.5f, 0.0f, 0.5f, 1.0f);
  finder.SetImage(first);
  // The circles land in local vectors, which outlive the finder destroyed next and seed the
  // calibrator.
  finder.GetResult(x, y, radius);
  cor::CircleFinder::Destroy(finder);
  cor::OffsetCalibrator calibrator;
  calibrator.SetMode(0);
  calibrator.SetInitialOffset(x, y, radius, first.cols, first.rows, lensType, variant);
  calibrator.Run(frames);
  std::string text;
  calibrator.GetOffset(text);
  return text;
}

}  // namespace atelier
