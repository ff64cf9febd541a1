/*
 * Reads a camera video at construction and answers later queries from the parsed asset: display
 * size, media type, frame rate policy, view angles and highlights. A failed parse leaves asset_
 * null, and the methods here test the asset or a metadata key before using it. Frame times are
 * instead read from path_ on each call. Highlight anchors reach the player and the exporter
 * through one shared routine, which fills whichever time scale creator it is given.
 */
#include "meta_data/video_meta_data.h"

#include <algorithm>

#include "Source/VideoAsset.h"
#include "editor2/preview2/VideoTimeParser.h"
#include "exporter/util/VideoTimePicker.h"
#include "llog/llog.h"
#include "project/rendering/time_scale_creators.h"

namespace atelier {

namespace {
constexpr int32_t kVideoParseOptions = 0x1021D;
constexpr int64_t kNoNetworkId = -2147483648LL;
}  // namespace

// The order matters: the asset feeds the display size, and the wide-angle parameters at the end
// need that size together with the recording mode and frame rate.
VideoMetaData::VideoMetaData(std::string path) : CorvaMetaData(std::move(path)) {
  asset_ = ResolveAsset();
  LoadOffsets();
  camera_ = HasKey("camera_type") ? asset_->GetCamera() : nullptr;
  if (VideoAssetOf()) displaySize_ = ResolveDisplaySize(asset_->GetWidth(), asset_->GetHeight());
  mediaType_ = ResolveMediaType();
  if (GetRecordingMode() == 9)
    frameRate_ = std::make_shared<PacewarpFrameRate>(GetFrameRate());
  else
    frameRate_ = std::make_shared<NormalFrameRate>(GetFrameRate());
  if (IsWideAngle()) {
    // Mode 6 looks up its view angles at twice the frame rate, so a 30 fps recording uses the
    // entry for 60.
    const double rate = GetRecordingMode() == 6 ? 2.0 * GetFrameRate() : GetFrameRate();
    wideAngleViewParam_ = IsLensType34()
                              ? loadWideAngleViewParam577Video(displaySize_.width, displaySize_.height, rate)
                              : loadWideAngleViewParam283Video(displaySize_.width, displaySize_.height, rate);
  }
}

std::shared_ptr<orxrender::Asset> VideoMetaData::ResolveAsset() {
  auto asset = std::make_shared<orxrender::VideoAsset>(path_, kNoNetworkId);
  if (!asset->Parse(kVideoParseOptions)) {
    LLOG(ERROR) << "failed to parse video asset, the file maybe corrupted.";
    return nullptr;
  }
  asset->GetAssetInfo(*assetInfo_);
  return asset;
}

bool VideoMetaData::SupportsCameraAccessory() const { return mediaType_ && mediaType_->SupportsAccessory(); }

bool VideoMetaData::SupportsScreenCapture() const {
  return !IsBulletTime() && mediaType_ && mediaType_->SupportsScreenCapture() && !IsWideAngle();
}

bool VideoMetaData::HasAudioTrack() const {
  const orxrender::VideoAsset* video = VideoAssetOf();
  return !IsBulletTime() && video && video->HasAudioTrack();
}

std::shared_ptr<MediaType> VideoMetaData::ResolveWideAngleMediaType() const {
  return MediaType::FromCode(IsWideAngle() ? 2 : 1);
}

std::vector<double> VideoMetaData::GetFrameTimesMs() const {
  std::vector<double> times;
  // A negative result means failure and gives an empty list, whatever was collected so far.
  if (cor::ParseVideoTimes(path_, 0, 0, 0, 0, times, false) < 0) return {};
  if (times.empty()) return times;
  // Sorting puts the smallest time first, so 80, 40, 120 becomes 0, 40, 80 after the subtraction
  // below.
  std::sort(times.begin(), times.end());
  const double first = times.front();
  for (double& t : times) t -= first;
  return times;
}

std::vector<int64_t> VideoMetaData::calculateFrameTimestampForExport(
    int64_t startMs, int64_t endMs, const std::vector<cor::ClipSpeedSegment>& segments) const {
  cor::VideoTimePicker picker(path_);
  // A true result from open() means failure here, the reverse of the usual reading.
  if (picker.open()) {
    LLOG(ERROR) << "failed to calculate frame timestamp for stabilization~~";
    return {};
  }
  return picker.FrameTimesForExport(startMs, endMs, segments);
}

int64_t VideoMetaData::GetFirstFrameTimestamp() const {
  return HasKey("first_frame_timestamp") ? asset_->GetExtraMetadata("first_frame_timestamp").As<int64_t>() : 0;
}

std::shared_ptr<AnchorData> VideoMetaData::GetAnchorData() const {
  std::vector<char> block;
  if (asset_) {
    const std::vector<uint8_t> bytes = asset_->ReadHighlightBlock();
    block.assign(bytes.begin(), bytes.end());
  }
  return std::make_shared<AnchorData>(block, GetFirstFrameTimestamp());
}

void VideoMetaData::ApplyAnchorPlayRate(TimeScaleCreator& visitor, const std::pair<int64_t, int64_t>& range) const {
  const auto anchors = GetAnchorData();
  // Entry 1 holds the ranges that split the playback. With fewer than two entries the creator
  // stays untouched, and both callers return no segments.
  if (anchors->size() >= 2) anchors->points[1]->addSegments(visitor, range, *frameRate_);
}

std::vector<cor::TimeScale> VideoMetaData::GetPlayerTimeScales(const std::pair<int64_t, int64_t>& range) const {
  PlayerTimeScaleCreator creator;
  ApplyAnchorPlayRate(creator, range);
  return creator.segments();
}

std::vector<cor::ClipSpeedSegment> VideoMetaData::GetExporterTimeScales(
    const std::pair<int64_t, int64_t>& range) const {
  ExporterTimeScaleCreator creator;
  ApplyAnchorPlayRate(creator, range);
  return creator.segments();
}

}  // namespace atelier
