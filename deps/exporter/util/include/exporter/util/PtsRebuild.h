// New presentation times for the output of a clip with speed ranges, repeat
// ranges and a frame-rate change: for each input video or audio unit, the
// list of output pts at which it is written (empty: dropped); and the 30 fps
// numbering that inserts one frame after every N input frames.
#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

extern "C" {
#include <libavutil/rational.h>
}

namespace cor {

struct RebuildRange {
  int32_t index = -1;     // position in the list when added; -1 none
  float rate = 1.0f;      // output duration = input duration x rate
  int64_t start = 0;      // input ms, inclusive
  int64_t end = 0;        // input ms, inclusive
  double repeatFps = 0;   // above 0: repeat mode
};

struct RebuildTime {
  float speed = 1.0f;  // video: rate / rate base; audio: rate
  float rate = 1.0f;
  std::vector<int64_t> pts;  // in the rebuild's time base; empty: the unit is dropped
  double repeatFps = 0;
  // Following the input's times: pts are the output slots of the frame
  // before this unit (the source shows it until this one), none when this one
  // replaces it within its slot; this unit waits for the one after it.
  bool forPrevious = false;
};

// What both rebuilds share: the ranges, the range in force, the marks of the
// last range change and the pts handed out so far.
class PtsRebuildBase {
 public:
  // Appends a range whose index is the number of ranges before it.
  void AddRange(float rate, int64_t start, int64_t end, double repeatFps);
  int64_t CurrentPts() const { return currentPts_; }
  int64_t CurrentPtsMs() const;
  void SetLogEnabled(bool enabled) { log_ = enabled; }

 protected:
  explicit PtsRebuildBase(const AVRational& timeBase) : timeBase_(timeBase) {}
  // Makes range current from input time a, whose first output is pts; logs
  // the change under tag ("videopts" / "audiopts") and returns [pts].
  std::shared_ptr<RebuildTime> ChangeRange(const RebuildRange& range, int64_t a, int64_t pts,
                                           float speed, const char* tag);
  // Output ms behind the input since the last change: (a - change input) x
  // rate - (current pts - change output).
  double Behind(const RebuildRange& range, int64_t a) const;

  bool log_ = false;
  int32_t emitted_ = 0;
  int64_t currentPts_ = 0;
  int64_t changeOutputMs_ = 0;
  int64_t changeInputMs_ = 0;
  int64_t repeatTime_ = 0;
  AVRational timeBase_;
  RebuildRange current_;
  std::vector<RebuildRange> ranges_;
};

class VideoPtsRebuild : public PtsRebuildBase {
 public:
  VideoPtsRebuild() : PtsRebuildBase({1, 30000}) {}
  // A zero numerator is refused (E line; the previous time base stays).
  void SetTimeBase(const AVRational& tb);
  // A rate that is not above 0 is refused (E line; the previous rate stays).
  void SetFps(float fps);
  // The rate as a fraction (30000/1001): a frame lasts its exact length in
  // the time base (1001 units of 1/30000), where the float form above gives
  // 1000 for a rate rounded to 30. Not above 0 is refused likewise.
  void SetFps(const AVRational& rate);
  void SetRateBase(double base) { rateBase_ = base; }
  void SetTiming(double endMs, double inputFrameMs, double outputFrameMs);
  // On: within a range at rate 1, each output frame slot (of the timing's
  // output frame ms) takes the frame the source shows three quarters of a
  // slot after its time, so an input of a variable or uneven rate keeps its
  // frames' times on the output's grid. The slots of a frame are known when the next one comes:
  // after a range's first frame, each result holds the slots of the frame
  // before (forPrevious), and EndFollowing gives the last one its slot. Off:
  // one slot a frame.
  void SetFollowInputTimes(bool on) { followInput_ = on; }
  // Following the input's times, the first frame of the first range at rate
  // 1 is held from this input time (ms) when it comes later: a picture that
  // starts after the clip's sound keeps its delay as its first frame held.
  void SetFirstFrameHeldFrom(double ms) { heldFromMs_ = ms; }
  // The next slot, for the last frame followed when no frame comes after it.
  int64_t EndFollowing() { return NextPts(frameDuration_); }
  // None when no range holds the time. Call in rising input time.
  std::shared_ptr<RebuildTime> RebuildPtsTime(int64_t inputMs);
  // The same, the input's time also given exactly (the whole milliseconds
  // place a frame in its range; following the input's times uses the exact
  // one).
  std::shared_ptr<RebuildTime> RebuildPtsTime(int64_t inputMs, double exactMs);
  AVRational GetTimeBase() const { return timeBase_; }
  int32_t FrameDuration() const { return frameDuration_; }

 private:
  void RecomputeFrameDuration();
  int64_t NextPts(int64_t step);
  std::shared_ptr<RebuildTime> RepeatRange(const RebuildRange& range, double ratio, int64_t a);
  std::shared_ptr<RebuildTime> FollowInput(const RebuildRange& range, double ratio, int64_t a, double exact);

  bool followInput_ = false;
  int64_t changeSlot_ = 0;       // the output slot of the last range change
  double changeInputExact_ = 0;  // the exact input time of the last range change
  double heldFromMs_ = std::numeric_limits<double>::infinity();
  float fps_ = 30.0f;
  AVRational rate_{0, 1};  // set by the fraction form; 0: the float formula
  int32_t frameDuration_ = 1000;
  double rateBase_ = 1.0;
  double endMs_ = 0;
  double inputFrameMs_ = 0;
  double outputFrameMs_ = 0;
  double repeatAccumulator_ = 0;
  int32_t repeatCount_ = 0;
};

class AudioPtsRebuild : public PtsRebuildBase {
 public:
  AudioPtsRebuild() : PtsRebuildBase({1, 48000}) {}
  // A zero numerator is refused (E line; the previous time base stays).
  void SetTimeBase(const AVRational& tb);
  // A value below 1 keeps the stored one.
  void SetFrameFormat(int32_t samples, int32_t sampleRate);
  std::shared_ptr<RebuildTime> RebuildPtsTime(int64_t inputMs);
  double FrameDurationMs() const { return frameDurationMs_; }
  int32_t FrameDuration() const { return frameDuration_; }

 private:
  void RecomputeDurations();
  int64_t NextPts();
  std::shared_ptr<RebuildTime> RepeatRange(const RebuildRange& range, int64_t a);

  int32_t frameDuration_ = 1024;
  double frameDurationMs_ = 1024 * 1000.0 / 48000;
  int32_t samplesPerFrame_ = 1024;
  int32_t sampleRate_ = 48000;
};

// Numbers output frames at a fixed rate and hands out one extra pts after
// every N-th input frame (25, 24 or 15 fps material made 30 fps).
class Fps25To30 {
 public:
  // N of at least 1 (the components choose 5, 4 or 1).
  explicit Fps25To30(int32_t insertInterval);
  // Not above 0 is refused (E line; the previous rate stays).
  void SetFps(float fps);
  // A zero numerator is refused (E line; the previous time base stays).
  void SetTimeBase(const AVRational& tb);
  int64_t NextPts();
  // first = the next pts; after every N-th call also second = the one after
  // it, and true.
  bool NextPtsWithInsert(int64_t& first, int64_t& second);
  int64_t LastPts() const { return lastPts_; }
  int64_t LastPtsMs() const;
  int32_t FrameDuration() const { return frameDuration_; }
  void SetLogEnabled(bool enabled) { log_ = enabled; }

 private:
  void RecomputeFrameDuration();

  bool log_ = false;
  float fps_ = 30.0f;
  int32_t insertInterval_;
  int32_t inputCount_ = 0;
  int32_t outputCount_ = 0;
  int32_t frameDuration_ = 1000;
  int64_t lastPts_ = 0;
  AVRational timeBase_{1, 30000};
};

}  // namespace cor
