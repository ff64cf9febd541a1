// The camera metadata of a video file.
#pragma once

#include <memory>
#include <vector>

#include "exporter/ExporterClip.h"
#include "meta_data/corva_metadata.h"
#include "player/TimeScale.h"
#include "utilities/frame_rate.h"
#include "utilities/highlight_points.h"

namespace atelier {

class VideoMetaData : public CorvaMetaData, public std::enable_shared_from_this<VideoMetaData> {
 public:
  explicit VideoMetaData(std::string path);
  ~VideoMetaData() = default;

  bool SupportsCameraAccessory() const override;
  bool IsExportable() const override { return true; }
  bool SupportsScreenCapture() const override;
  bool IsRegularVideo() const override { return !IsBulletTime(); }
  bool HasAudioTrack() const override;
  bool SupportsClearix() const override { return false; }
  bool SupportsStabilization() const override { return HasStabilizer(); }
  bool IsVideo() const override { return true; }
  bool IsDng() const override { return false; }
  std::shared_ptr<VideoMetaData> ToVideoMetaData() override { return shared_from_this(); }
  std::shared_ptr<MediaType> ResolveWideAngleMediaType() const override;

  // Presentation times of every video frame in ms from the first; empty when
  // the file cannot be demuxed.
  std::vector<double> GetFrameTimesMs() const;
  // The source frame times (ms) that an export of startMs..endMs with these
  // speed segments renders, in order; empty with an E line when the file
  // cannot be read.
  std::vector<int64_t> calculateFrameTimestampForExport(int64_t startMs, int64_t endMs,
                                                        const std::vector<cor::ClipSpeedSegment>& segments) const;
  // The policy's output rate, and the rate over the timeline (the frame rate
  // divided by the slowdown outside highlights).
  double GetPlaybackFrameRate() const { return frameRate_->outputFrameRate(); }
  double GetScaledFrameRate() const { return frameRate_->timelineFrameRate(); }
  // A PacewarpFrameRate for Pacewarp recordings, else a NormalFrameRate.
  std::shared_ptr<FrameRate> GetFrameRateObject() const { return frameRate_; }
  // Key "first_frame_timestamp" as an 8-byte integer; 0 when absent.
  int64_t GetFirstFrameTimestamp() const;
  // The highlight points of the file's highlight block, relative to the
  // first frame; no entries without a block (never null).
  std::shared_ptr<AnchorData> GetAnchorData() const;
  // The play-rate entry (the second of at least two) gives the visitor its
  // segments over range under the video's frame-rate policy; nothing
  // without such an entry.
  void ApplyAnchorPlayRate(TimeScaleCreator& visitor, const std::pair<int64_t, int64_t>& range) const;
  // Those segments as the player's and as the exporter's time scales.
  std::vector<cor::TimeScale> GetPlayerTimeScales(const std::pair<int64_t, int64_t>& range) const;
  std::vector<cor::ClipSpeedSegment> GetExporterTimeScales(const std::pair<int64_t, int64_t>& range) const;

 private:
  std::shared_ptr<orxrender::Asset> ResolveAsset();
  std::shared_ptr<FrameRate> frameRate_;
};

}  // namespace atelier
