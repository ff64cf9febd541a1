/*
 * Holds a sliding pair of source units and serves the previous unit's interval one unit per call.
 * InputMediaUnit maps the new unit to matrices, shifts the pair and loads one interpolator per
 * matrix pair; NextMediaUnit then walks the previous unit's timestamps with index_, and
 * InterpolatedUnit builds the in-between units on demand. The caller should drain NextMediaUnit
 * before the next input, since that input resets index_ and replaces the pair. LastMediaUnit
 * serves the end of the stream, where the current unit has no successor to interpolate towards.
 */
#include "exporter/util/RawVideoFrameInsert.h"

#include <algorithm>

extern "C" {
#include <libavutil/mathematics.h>
}

#include "FrameInsertCommon.h"
#include "frame_interp/frame_interp.h"
#include "llog/llog.h"

namespace cor {

RawVideoFrameInsert::RawVideoFrameInsert(AVRational timeBase,
                                         const std::shared_ptr<FrameMapper>& mapper)
    : timeBase_(timeBase), mapper_(mapper) {
  LLOG_IF(WARNING, !mapper_) << "raw frame insertion without a frame mapper: units are repeated";
}

RawVideoFrameInsert::~RawVideoFrameInsert() = default;

// av_rescale_q rounds to the nearest millisecond: in a 1/30000 time base, 4000 becomes 133.
int64_t RawVideoFrameInsert::ToMs(int64_t timestamp) const {
  return av_rescale_q(timestamp, timeBase_, AVRational{1, 1000});
}

std::vector<std::shared_ptr<cv::Mat>> RawVideoFrameInsert::MapUnit(const MediaUnit& unit) {
  std::vector<std::shared_ptr<cv::Mat>> mats;
  if (!mapper_) return mats;
  const int32_t layout = mapper_->GetPixelLayout();
  for (const std::shared_ptr<MediaSample>& sample : unit.samples) {
    std::shared_ptr<cv::Mat> m =
        sample ? mapper_->MapMediaSample2CVMat(sample->GetFrame()) : nullptr;
    // A sample that does not map is left out, so matrices are numbered by successful mappings and
    // the list may be shorter than unit.samples.
    if (!m || m->empty()) {
      LLOG(INFO) << "MapMediaSample2CVMat Error ~~~~";
      continue;
    }
    mats.push_back(std::make_shared<cv::Mat>(frame_insert::FromMapperLayout(*m, layout)));
  }
  return mats;
}

void RawVideoFrameInsert::InputMediaUnit(const std::shared_ptr<MediaUnit>& unit,
                                         const std::shared_ptr<RebuildTime>& timestamps) {
  index_ = 0;
  std::vector<std::shared_ptr<cv::Mat>> mats = unit ? MapUnit(*unit) : decltype(mats)();
  if (!previousUnit_) {
    previousUnit_ = unit;
    previousTimes_ = timestamps;
    previousMats_ = std::move(mats);
    currentUnit_.reset();
    currentTimes_.reset();
    currentMats_.clear();
    interpolators_.clear();
    return;
  }
  // On the second input there is no current unit yet, so the first unit stays the previous one.
  // The same holds after an empty unit was put in as current.
  if (currentUnit_) {
    previousUnit_ = std::move(currentUnit_);
    previousTimes_ = std::move(currentTimes_);
    previousMats_ = std::move(currentMats_);
  }
  currentUnit_ = unit;
  currentTimes_ = timestamps;
  currentMats_ = std::move(mats);

  if (previousMats_.size() != currentMats_.size()) {
    LLOG(INFO) << "first mats size != second mats size ~~~~~~~~~~~~";
  }
  // One interpolator per pair; setFrame gives each its new pair, so the
  // objects (and their work images) of the last interval serve again.
  const size_t common = std::min(previousMats_.size(), currentMats_.size());
  // Only matrices present on both sides get an interpolator; without a mapper both lists are empty
  // and so is this one.
  interpolators_.resize(common);
  for (size_t i = 0; i < common; ++i) {
    if (!interpolators_[i]) interpolators_[i] = std::make_shared<rir::FrameInterp>();
    interpolators_[i]->setFrame(*previousMats_[i], *currentMats_[i], 0);
  }
}

std::shared_ptr<MediaUnit> RawVideoFrameInsert::NextMediaUnit(MediaPosition& position,
                                                              int64_t& outputMs) {
  // With one unit stored there is no end point for the interval, so even the previous unit is held
  // back until a second one arrives.
  if (!currentUnit_ || !previousUnit_ || !previousTimes_) return nullptr;
  const std::vector<int64_t>& P = previousTimes_->pts;
  const size_t n = P.size();
  const size_t k = static_cast<size_t>(std::max(index_, 0));
  if (k >= n) return nullptr;
  const int64_t prev = previousUnit_->timeMs, cur = currentUnit_->timeMs;
  outputMs = ToMs(P[k]);
  position.mediaTimeMs = prev;
  position.clipTimeMs = outputMs;
  ++index_;
  if (k == 0) {
    position.renderTimeMs = static_cast<double>(prev);
    position.reserved = 0;
    return previousUnit_;
  }
  // Units at 1000 and 1100 ms with three stamps give 1000, 1033.33 and 1066.67; the current unit's
  // own time is left to the next interval.
  position.renderTimeMs =
      static_cast<double>(prev) +
      static_cast<double>((cur - prev) * static_cast<int64_t>(k)) / static_cast<double>(n);
  // The difference is rescaled as a whole, not taken between two rounded times: in 1/30000, stamps
  // 3010 and 3500 give 16 ms, while 117 - 100 would give 17.
  position.reserved = ToMs(P[k] - P[0]);
  if (!mapper_) return previousUnit_;
  return InterpolatedUnit(k, position.renderTimeMs, P[k]);
}

std::shared_ptr<MediaUnit> RawVideoFrameInsert::InterpolatedUnit(size_t k, double renderTimeMs,
                                                                 int64_t pts) {
  const int n = static_cast<int>(previousTimes_->pts.size());
  // The unit's time is cut to whole milliseconds, 1033.33 becoming 1033; the metadata below keeps
  // the fraction.
  auto unit = std::make_shared<MediaUnit>(1, static_cast<int64_t>(renderTimeMs));
  const int32_t layout = mapper_->GetPixelLayout();
  std::shared_ptr<MediaSampleMeta> meta;
  if (!previousUnit_->samples.empty() && previousUnit_->samples[0]) {
    meta = previousUnit_->samples[0]->GetMeta();
  }
  for (const std::shared_ptr<rir::FrameInterp>& fi : interpolators_) {
    cv::Mat frame;
    // Stamp 0 belongs to the previous unit itself, so n stamps need n - 1 frames and stamp k takes
    // frame k - 1. Frames that come out empty or do not map back are skipped, so the unit can hold
    // fewer samples than there are interpolators.
    fi->interpolate(n - 1, static_cast<int>(k) - 1, frame);
    if (frame.empty()) continue;
    std::shared_ptr<AVFrame> av =
        mapper_->MapCVMat2MediaSample(frame_insert::ToMapperLayout(frame, layout));
    if (!av) {
      LLOG(INFO) << "MapCVMat2MediaSample Error ~~~~";
      continue;
    }
    auto sample = std::make_shared<MediaSample>(av);
    if (meta) {
      // Each sample gets its own copy, because writing the new times through the shared pointer
      // would change the previous unit's metadata.
      auto copy = std::make_shared<MediaSampleMeta>(*meta);
      copy->srcTime = renderTimeMs;
      copy->srcTimeMs = renderTimeMs;
      copy->sampleTime = renderTimeMs;
      sample->SetMeta(copy);
    }
    av->pts = pts;
    unit->samples.push_back(sample);
  }
  return unit;
}

std::shared_ptr<MediaUnit> RawVideoFrameInsert::LastMediaUnit(MediaPosition& position,
                                                              int64_t& outputMs) {
  // Leaves index_ alone, so asking for the last unit does not disturb a running interval.
  if (!currentUnit_ || !currentTimes_ || currentTimes_->pts.empty()) return nullptr;
  outputMs = ToMs(currentTimes_->pts[0]);
  position.mediaTimeMs = currentUnit_->timeMs;
  position.renderTimeMs = static_cast<double>(currentUnit_->timeMs);
  position.reserved = 0;
  position.clipTimeMs = outputMs;
  return currentUnit_;
}

}  // namespace cor
