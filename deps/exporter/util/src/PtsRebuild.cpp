/*
 * Turns the input times of frames, in milliseconds, into output timestamps for an export whose
 * ranges stretch or shorten time by a rate, where 2 lasts twice as long. Time base, frame rate or
 * format and ranges are set first; then each input time is looked up in the ranges, and the output
 * due since the last change of range is compared with the output already given. The answer holds
 * no, one or several timestamps. Video and audio share the ranges and that comparison but count
 * output differently; Fps25To30 uses no ranges and only numbers frames.
 */
#include "exporter/util/PtsRebuild.h"

#include <algorithm>
#include <cmath>
#include <string>

extern "C" {
#include <libavutil/mathematics.h>
}

#include "llog/llog.h"

namespace cor {

namespace {

constexpr AVRational kMs{1, 1000};

int64_t ToMs(int64_t pts, const AVRational& tb) { return av_rescale_q(pts, tb, kMs); }

// Only the numerator is tested because it is the divisor in FrameUnits, where an integer zero
// would crash.
bool RefuseTimeBase(const char* who, const AVRational& tb) {
  if (tb.num != 0) return false;
  LLOG(ERROR) << who << " refuses time base " << tb.num << "/" << tb.den;
  return true;
}

bool RefuseRate(const char* who, float fps) {
  if (fps > 0 && std::isfinite(fps)) return false;
  LLOG(ERROR) << who << " refuses frame rate " << fps;
  return true;
}

// (float)(den / num) / fps, the integer quotient first.
int32_t FrameUnits(const AVRational& tb, float fps) {
  return static_cast<int32_t>(static_cast<float>(tb.den / tb.num) / fps);
}

std::shared_ptr<RebuildTime> NewResult(float speed, const RebuildRange& range) {
  auto r = std::make_shared<RebuildTime>();
  r->speed = speed;
  r->rate = range.rate;
  r->repeatFps = range.repeatFps;
  return r;
}

// "<count>  <input> -> <first ms> , <last ms>" of a result that holds pts.
std::string SpanText(const RebuildTime& r, int64_t a, const AVRational& tb) {
  // Needs a non-empty result: front and back are undefined otherwise.
  return std::to_string(r.pts.size()) + "  " + std::to_string(a) + " -> " +
         std::to_string(ToMs(r.pts.front(), tb)) + " , " + std::to_string(ToMs(r.pts.back(), tb));
}

}  // namespace

// ---- shared ----

void PtsRebuildBase::AddRange(float rate, int64_t start, int64_t end, double repeatFps) {
  RebuildRange r;
  // The position is also the range's identity, compared with current_.index to notice a change of
  // range.
  r.index = static_cast<int32_t>(ranges_.size());
  r.rate = rate;
  r.start = start;
  r.end = end;
  r.repeatFps = repeatFps;
  ranges_.push_back(r);
}

int64_t PtsRebuildBase::CurrentPtsMs() const { return ToMs(currentPts_, timeBase_); }

std::shared_ptr<RebuildTime> PtsRebuildBase::ChangeRange(const RebuildRange& range, int64_t a,
                                                         int64_t pts, float speed, const char* tag) {
  // Ties input time a to output pts, so Behind counts from here and a debt from the range before
  // is not carried over.
  changeOutputMs_ = ToMs(pts, timeBase_);
  changeInputMs_ = a;
  current_ = range;
  LLOG_IF(INFO, log_) << tag << " range:" << range.index << " " << tag << " rate :" << range.rate
                      << " " << tag << " change:" << a << "->" << changeOutputMs_;
  auto result = NewResult(speed, range);
  result->pts.push_back(pts);
  return result;
}

// Output milliseconds due since the last change of range less those given out; positive when the
// output lags. At rate 2, with both anchors at 0 and only the first frame written, input 33 gives
// 66.
double PtsRebuildBase::Behind(const RebuildRange& range, int64_t a) const {
  return static_cast<double>(a - changeInputMs_) * range.rate -
         static_cast<double>(CurrentPtsMs() - changeOutputMs_);
}

// ---- video ----

void VideoPtsRebuild::RecomputeFrameDuration() {
  // The fraction, when set, avoids the float: 30000/1001 at time base 1/30000 gives 1001 units.
  frameDuration_ = rate_.num > 0 ? static_cast<int32_t>(av_rescale_q(1, av_inv_q(rate_), timeBase_))
                                 : FrameUnits(timeBase_, fps_);
}

void VideoPtsRebuild::SetTimeBase(const AVRational& tb) {
  if (RefuseTimeBase("VideoPtsRebuild", tb)) return;
  timeBase_ = tb;
  RecomputeFrameDuration();
}

void VideoPtsRebuild::SetFps(float fps) {
  if (RefuseRate("VideoPtsRebuild", fps)) return;
  fps_ = fps;
  rate_ = AVRational{0, 1};
  RecomputeFrameDuration();
}

void VideoPtsRebuild::SetFps(const AVRational& rate) {
  const float fps = rate.den > 0 ? static_cast<float>(av_q2d(rate)) : 0.0f;
  if (RefuseRate("VideoPtsRebuild", fps)) return;
  fps_ = fps;
  rate_ = rate;
  RecomputeFrameDuration();
}

void VideoPtsRebuild::SetTiming(double endMs, double inputFrameMs, double outputFrameMs) {
  endMs_ = endMs;
  inputFrameMs_ = inputFrameMs;
  outputFrameMs_ = outputFrameMs;
}

int64_t VideoPtsRebuild::NextPts(int64_t step) {
  // The first timestamp is the starting value itself; the step is added before each later one, so
  // ranges with different steps join up.
  if (emitted_ != 0) currentPts_ += step;
  ++emitted_;
  return currentPts_;
}

std::shared_ptr<RebuildTime> VideoPtsRebuild::RebuildPtsTime(int64_t a) {
  return RebuildPtsTime(a, static_cast<double>(a));
}

std::shared_ptr<RebuildTime> VideoPtsRebuild::RebuildPtsTime(int64_t a, double exact) {
  const RebuildRange* found = nullptr;
  // Ranges must be added in time order, as only the next one is checked for a shared boundary.
  // With 0..1000 and 1000..2000, time 1000 goes to the second and 2000 stays in it.
  for (size_t i = 0; i < ranges_.size(); ++i) {
    const RebuildRange& r = ranges_[i];
    if (a < r.start || a > r.end) continue;
    // A time on a shared boundary belongs to the later range.
    if (a == r.end && i + 1 < ranges_.size() && a == ranges_[i + 1].start) continue;
    found = &r;
    break;
  }
  if (!found) return nullptr;
  const RebuildRange range = *found;
  const double ratio = static_cast<double>(range.rate) / rateBase_;
  if (range.repeatFps > 0) return RepeatRange(range, ratio, a);

  // The first frame of a range is written whatever the rate, and the following ones are measured
  // from it.
  if (range.index != current_.index) {
    auto result = ChangeRange(range, a, NextPts(frameDuration_), static_cast<float>(ratio), "videopts");
    changeSlot_ = emitted_ - 1;
    changeInputExact_ = exact;
    // A late first frame counts as shown since heldFromMs_. With 0 there and slots of 33.33 ms, a
    // first frame at 100 ms and a second at 133.33 leave slots 0 to 3 to the first.
    if (emitted_ == 1 && ratio == 1.0 && followInput_) changeInputExact_ = std::min(exact, heldFromMs_);
    return result;
  }
  if (ratio == 1.0 && followInput_ && outputFrameMs_ > 0) return FollowInput(range, ratio, a, exact);
  auto result = NewResult(static_cast<float>(ratio), range);
  if (ratio == 1.0) {
    result->pts.push_back(NextPts(frameDuration_));
    LLOG_IF(INFO, log_) << "videopts change:" << a << "->" << CurrentPtsMs();
    return result;
  }
  // Frames owed; the added 0.3 writes a frame once 0.7 of it is due, which absorbs times rounded
  // to milliseconds. At 30 fps a debt of 66 ms gives 2.28, so 2 frames; 16.5 ms gives 0.795, so
  // none.
  const int64_t k = static_cast<int64_t>(fps_ * Behind(range, a) / 1000.0 + 0.3);
  if (ratio > 1) {
    const int64_t n = k < 1 ? 1 : k;
    for (int64_t i = 0; i < n; ++i) result->pts.push_back(NextPts(frameDuration_));
    LLOG_IF(INFO, log_) << "videopts insert:" << SpanText(*result, a, timeBase_);
  } else if (k >= 1) {
    result->pts.push_back(NextPts(frameDuration_));
    LLOG_IF(INFO, log_) << "videopts speed:" << a << "->" << CurrentPtsMs();
  } else {
    LLOG_IF(INFO, log_) << "videopts discard:" << a;
  }
  return result;
}

std::shared_ptr<RebuildTime> VideoPtsRebuild::FollowInput(const RebuildRange& range, double ratio, int64_t a,
                                                          double exact) {
  auto result = NewResult(static_cast<float>(ratio), range);
  // These timestamps belong to the frame of the call before, whose length is known only now; the
  // frame passed in waits for the next call.
  result->forPrevious = true;
  // The first slot at or after this frame's time, less three quarters of a
  // slot, ends the frame before: a frame comes at most that much early, so a
  // clip whose frames step at the output's rate from an odd first step (an
  // encoder's delay left without its edit list) keeps one slot a frame, and
  // a later frame in a gap waits for the slot nearest after it.
  constexpr double kEarlySlots = 0.75;
  const double since = (exact - changeInputExact_) / outputFrameMs_ - kEarlySlots;
  // With the anchor at slot 0 and slots of 33.33 ms, take frames at 0, 33.33 and 133.33: the third
  // gives 4 - 0.75 = 3.25, so slot 4, and the second frame receives slots 1, 2 and 3.
  const int64_t slot = changeSlot_ + static_cast<int64_t>(std::ceil(since));
  while (emitted_ < slot) result->pts.push_back(NextPts(frameDuration_));
  if (result->pts.empty()) {
    LLOG_IF(INFO, log_) << "videopts replaced before:" << a;
  } else {
    LLOG_IF(INFO, log_) << "videopts follow:" << SpanText(*result, a, timeBase_);
  }
  return result;
}

std::shared_ptr<RebuildTime> VideoPtsRebuild::RepeatRange(const RebuildRange& range, double ratio,
                                                          int64_t a) {
  if (range.index != current_.index) {
    current_ = range;
    repeatTime_ = 0;
    repeatAccumulator_ = 0;
    repeatCount_ = 0;
    LLOG_IF(INFO, log_) << "videopts range:" << range.index << " videopts rate :" << range.rate;
  }
  auto result = NewResult(static_cast<float>(ratio), range);
  const int64_t span = static_cast<int64_t>(static_cast<float>(range.end - range.start) * range.rate);
  // Without timing (no output frame duration) nothing accumulates.
  const double inc =
      outputFrameMs_ == 0 ? 0.0 : range.rate * inputFrameMs_ / outputFrameMs_;
  // The fraction carries over between calls: at 2.5 outputs per input the first call is due 2, the
  // second 5 - 2 = 3.
  repeatAccumulator_ += inc;
  const int64_t step = static_cast<int64_t>(static_cast<double>(timeBase_.den / timeBase_.num) *
                                            (outputFrameMs_ / 1000.0));
  int64_t n = static_cast<int64_t>(repeatAccumulator_ - repeatCount_);
  // Less than two input frames before the end, twice the usual share replaces the carried sum,
  // still limited by span. With end 1000 and inputs of 40 ms this applies at 960 but not at 920.
  if (endMs_ > a && 2 * inputFrameMs_ > endMs_ - a) {
    n = static_cast<int64_t>(2 * inc);
    LLOG_IF(INFO, log_) << "videopts repeatFps: reach to end, scale to  " << n;
  }
  for (int64_t i = 0; i < n; ++i) {
    const int64_t t = ToMs(repeatTime_ + step, timeBase_);
    if (t > span) break;
    result->pts.push_back(NextPts(step));
    repeatTime_ += step;
    ++repeatCount_;
  }
  // Each input yields at least one timestamp, which SpanText below relies on. This one is not
  // counted in repeatTime_ or repeatCount_.
  if (result->pts.empty()) result->pts.push_back(NextPts(step));
  LLOG_IF(INFO, log_) << "videopts repeatFps:" << SpanText(*result, a, timeBase_);
  return result;
}

// ---- audio ----

void AudioPtsRebuild::RecomputeDurations() {
  frameDurationMs_ = samplesPerFrame_ * 1000.0 / sampleRate_;
  frameDuration_ = static_cast<int32_t>(static_cast<double>(samplesPerFrame_) / sampleRate_ *
                                        timeBase_.den / timeBase_.num);
}

void AudioPtsRebuild::SetTimeBase(const AVRational& tb) {
  if (RefuseTimeBase("AudioPtsRebuild", tb)) return;
  timeBase_ = tb;
  RecomputeDurations();
}

void AudioPtsRebuild::SetFrameFormat(int32_t samples, int32_t sampleRate) {
  if (samples >= 1) samplesPerFrame_ = samples;
  if (sampleRate >= 1) sampleRate_ = sampleRate;
  RecomputeDurations();
}

int64_t AudioPtsRebuild::NextPts() {
  // A multiple of the frame duration counted from 0, not a running sum, so time base and format
  // must be settled before the first frame.
  const int64_t pts = static_cast<int64_t>(emitted_) * frameDuration_;
  ++emitted_;
  currentPts_ = pts;
  return pts;
}

// The first range that yields a result wins, so a shared boundary goes to the earlier range,
// unlike video. A dropped frame returns null, as does a time outside the ranges, where video
// returns an empty list.
std::shared_ptr<RebuildTime> AudioPtsRebuild::RebuildPtsTime(int64_t a) {
  for (const RebuildRange& range : ranges_) {
    if (a < range.start || a > range.end) continue;
    if (range.repeatFps > 0) return RepeatRange(range, a);
    if (emitted_ == 0 || range.index != current_.index)
      return ChangeRange(range, a, NextPts(), range.rate, "audiopts");
    auto result = NewResult(range.rate, range);
    if (range.rate == 1.0f) {
      result->pts.push_back(NextPts());
      LLOG_IF(INFO, log_) << "audiopts change:" << a << "->" << CurrentPtsMs();
      return result;
    }
    const int64_t k = static_cast<int64_t>(Behind(range, a) / frameDurationMs_ + 0.3);
    if (range.rate > 1) {
      const int64_t n = k < 1 ? 1 : k;
      for (int64_t i = 0; i < n; ++i) result->pts.push_back(NextPts());
      LLOG_IF(INFO, log_) << "audiopts insert:" << SpanText(*result, a, timeBase_);
      return result;
    }
    if (k >= 1) {
      result->pts.push_back(NextPts());
      LLOG_IF(INFO, log_) << "audiopts speed:" << a << "->" << CurrentPtsMs();
      return result;
    }
    // Discarded here; a later range holding the time gets its turn.
    LLOG_IF(INFO, log_) << "audiopts discard:" << a;
  }
  return nullptr;
}

std::shared_ptr<RebuildTime> AudioPtsRebuild::RepeatRange(const RebuildRange& range, int64_t a) {
  if (range.index != current_.index) {
    current_ = range;
    repeatTime_ = 0;
    LLOG_IF(INFO, log_) << "audiopts range:" << range.index << " audiopts rate :" << range.rate;
  }
  auto result = NewResult(range.rate, range);
  const int64_t span = static_cast<int64_t>(static_cast<float>(range.end - range.start) * range.rate);
  // Limits one call to 20 frames at rate 2. A 100 ms range at that rate spans 200 ms: with frames
  // of 21.33 ms the first call gives nine, as a tenth would end at 213, and later calls one each.
  const float limit = range.rate * 10.0f;
  for (int32_t j = 0; static_cast<float>(j) < limit; ++j) {
    const int64_t t = ToMs(repeatTime_ + frameDuration_, timeBase_);
    if (t > span) break;
    result->pts.push_back(NextPts());
    repeatTime_ += frameDuration_;
  }
  if (result->pts.empty()) result->pts.push_back(NextPts());
  LLOG_IF(INFO, log_) << "audiopts repeatFps:" << SpanText(*result, a, timeBase_);
  return result;
}

// ---- 30 fps numbering ----

Fps25To30::Fps25To30(int32_t insertInterval) : insertInterval_(insertInterval) {
  CHECK(insertInterval_ >= 1) << "insert interval " << insertInterval_;
}

void Fps25To30::RecomputeFrameDuration() { frameDuration_ = FrameUnits(timeBase_, fps_); }

void Fps25To30::SetFps(float fps) {
  if (RefuseRate("Fps25To30", fps)) return;
  fps_ = fps;
  RecomputeFrameDuration();
}

void Fps25To30::SetTimeBase(const AVRational& tb) {
  if (RefuseTimeBase("Fps25To30", tb)) return;
  timeBase_ = tb;
  RecomputeFrameDuration();
}

int64_t Fps25To30::NextPts() {
  const int64_t pts = static_cast<int64_t>(outputCount_) * frameDuration_;
  ++outputCount_;
  lastPts_ = pts;
  return pts;
}

// Each insertInterval_-th input gets two timestamps; otherwise second is left untouched. With
// interval 5 and 1000 units a frame the fifth input gets 4000 and 5000, so 25 inputs fill 30
// slots.
bool Fps25To30::NextPtsWithInsert(int64_t& first, int64_t& second) {
  first = NextPts();
  ++inputCount_;
  if (inputCount_ % insertInterval_ != 0) return false;
  second = NextPts();
  LLOG_IF(INFO, log_) << "fps25to30 insert:" << ToMs(second, timeBase_);
  return true;
}

int64_t Fps25To30::LastPtsMs() const { return ToMs(lastPts_, timeBase_); }

}  // namespace cor
