// cor::RawVideoFrameInsert: the frame insertion on source units before
// rendering. It keeps the previous and the current unit with their frames as
// matrices (one per video sample) and hands out, one call at a time, the
// previous unit and then units interpolated between the two, evenly spaced
// in time, one per rebuilt output timestamp of the previous unit.
//
// Without a frame mapper nothing can be interpolated: the previous unit is
// repeated at each of its timestamps (one W line per inserter).
//
// Runs on its caller's thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <opencv2/core.hpp>

extern "C" {
#include <libavutil/rational.h>
}

#include "exporter/Exporter.h"
#include "exporter/MediaUnit.h"
#include "exporter/util/PtsRebuild.h"

namespace rir {
class FrameInterp;
}

namespace cor {

class RawVideoFrameInsert {
 public:
  // `timeBase`: that of the rebuilt timestamps.
  RawVideoFrameInsert(AVRational timeBase, const std::shared_ptr<FrameMapper>& mapper);
  ~RawVideoFrameInsert();

  // Shifts the pair: the first unit becomes the previous one; later ones
  // become the current one, the former current moving to previous. Restarts
  // the interval.
  void InputMediaUnit(const std::shared_ptr<MediaUnit>& unit,
                      const std::shared_ptr<RebuildTime>& timestamps);
  // The next unit of the previous unit's interval (itself first), with its
  // position (media, render, clip times and `reserved`; clip index and
  // output time are the caller's) and output time in ms; empty when the
  // interval is exhausted or there is no current unit.
  std::shared_ptr<MediaUnit> NextMediaUnit(MediaPosition& position, int64_t& outputMs);
  // The current unit at its first timestamp; empty when there is none or it
  // has no timestamps.
  std::shared_ptr<MediaUnit> LastMediaUnit(MediaPosition& position, int64_t& outputMs);

 private:
  std::vector<std::shared_ptr<cv::Mat>> MapUnit(const MediaUnit& unit);
  std::shared_ptr<MediaUnit> InterpolatedUnit(size_t k, double renderTimeMs, int64_t pts);
  int64_t ToMs(int64_t timestamp) const;

  AVRational timeBase_;
  int32_t index_ = 0;
  std::shared_ptr<MediaUnit> previousUnit_, currentUnit_;
  std::shared_ptr<RebuildTime> previousTimes_, currentTimes_;
  std::vector<std::shared_ptr<cv::Mat>> previousMats_, currentMats_;
  std::shared_ptr<FrameMapper> mapper_;
  std::vector<std::shared_ptr<rir::FrameInterp>> interpolators_;
};

}  // namespace cor
