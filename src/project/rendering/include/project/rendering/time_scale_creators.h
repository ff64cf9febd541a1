// The three visitors of a speed-ramp track: the preview player's time scale
// (cor::TimeScale), the exporter's speed segments (cor::ClipSpeedSegment) and
// a fresh speed-ramp track normalised to the table rates. Each is made on
// the stack, visited (MediaTimePlayRateTrack::accept) and then read.
#pragma once

#include <exporter/ExporterClip.h>
#include <memory>
#include <player/TimeScale.h>
#include <vector>

#include "models/timeline/play_rate_track.h"
#include "project/rendering/time_scale_creator.h"

namespace atelier {

// Player time scales in the exporter's form: the factor as the time scale,
// start and end cut to whole milliseconds, nothing repeated.
std::vector<cor::ClipSpeedSegment> toExporterSegments(const std::vector<cor::TimeScale>& scales);

class PlayerTimeScaleCreator : public TimeScaleCreator {
 public:
  // start and end the smaller and the larger end, factor 1 / rate, 30 fps,
  // not key frames only.
  void addSegment(const std::pair<int64_t, int64_t>& range, double rate) override;
  const std::vector<cor::TimeScale>& segments() const { return segments_; }
  // The same segments for the exporter: ends cut to whole milliseconds.
  std::vector<cor::ClipSpeedSegment> exportSegments() const;

 private:
  std::vector<cor::TimeScale> segments_;
};

class ExporterTimeScaleCreator : public TimeScaleCreator {
 public:
  // time scale 1 / rate, start and end the smaller and the larger end.
  void addSegment(const std::pair<int64_t, int64_t>& range, double rate) override;
  const std::vector<cor::ClipSpeedSegment>& segments() const { return segments_; }

 private:
  std::vector<cor::ClipSpeedSegment> segments_;
};

class PlayRateTrackCreator : public TimeScaleCreator {
 public:
  PlayRateTrackCreator() : track_(std::make_shared<play_rate::SrcTimePlayRateTrack>()) {}
  // Adds an item with the range and the table entry of the rate ("None" for
  // a rate off the table); an overlapping range throws the track's
  // std::invalid_argument.
  void addSegment(const std::pair<int64_t, int64_t>& range, double rate) override;
  const std::shared_ptr<play_rate::SrcTimePlayRateTrack>& track() const { return track_; }

 private:
  std::shared_ptr<play_rate::SrcTimePlayRateTrack> track_;
};

}  // namespace atelier
