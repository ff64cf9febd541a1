// Output clocks of an export. A video time manager numbers the frames of one
// stretch (a clip) at a fixed rate, an audio time manager counts its samples
// (each frame starts where the last one's samples end), and both keep where
// the stretch starts on the output timeline; the pts manager numbers frames
// at a fixed step from 0 for the whole export. Plain objects without locks, used by one
// thread at a time.
#pragma once

#include <cstdint>

extern "C" {
#include <libavutil/rational.h>
}

namespace cor {

// What both stretch clocks share: units (frames, or samples) counted at a
// fixed step each in a time base, and where the stretch starts on the output
// timeline (ms).
class StretchClock {
 public:
  // Steps over one frame of the given units (0: the clock's frame, one
  // video frame or an audio frame's samples): pts = trunc(units so far x
  // step), the units before this frame; the first step of a stretch yields
  // 0.
  void Step(int64_t units = 0);
  int64_t NowMs() const { return startMs_ + elapsedMs_; }
  // Where the next step's frame starts (ms).
  int64_t NextMs() const;
  int64_t NowPts() const;
  int64_t FrameDurationMs() const;
  // Restarts the timeline at 0; rate, time base and step stay.
  void Reset();

  AVRational TimeBase() const { return timeBase_; }
  // One frame of the clock's own size, in ticks of the time base.
  double StepUnits() const { return step_ * static_cast<double>(frameUnits_); }
  int64_t Pts() const { return pts_; }
  int64_t ElapsedMs() const { return elapsedMs_; }
  int64_t StartMs() const { return startMs_; }
  // The frames stepped in the stretch.
  int64_t Count() const { return frames_; }

 protected:
  StretchClock(const AVRational& timeBase, double step, int64_t frameUnits)
      : timeBase_(timeBase), step_(step), frameUnits_(frameUnits) {}
  // Ends the current stretch after its last stepped frame and begins the next
  // one in time base tb with the given step a unit and units a frame.
  void BeginStretch(const AVRational& tb, double step, int64_t frameUnits);

  AVRational timeBase_;
  int64_t startMs_ = 0;
  int64_t elapsedMs_ = 0;
  int64_t pts_ = 0;
  int64_t count_ = 0;  // units stepped in the stretch
  int64_t frames_ = 0;
  double step_;
  int64_t frameUnits_;
};

class VideoTimeManager : public StretchClock {
 public:
  VideoTimeManager() : StretchClock({1, 30000}, 1001.0, 1) {}
  // Closes the current stretch and begins the next one at frame rate and time
  // base. A frame rate with a zero term or a zero time-base numerator is refused: an E line, and
  // nothing changes (returns false).
  bool InitNextVideo(const AVRational& frameRate, const AVRational& timeBase);
  void SetStartMs(int64_t ms) { startMs_ = ms; }
  AVRational FrameRate() const { return frameRate_; }

 private:
  AVRational frameRate_{0, 1};
};

class AudioTimeManager : public StretchClock {
 public:
  AudioTimeManager() : StretchClock({1, 48000}, 1.0, 1024) {}
  // The frame of samplesPerFrame samples is the one a plain Step() steps
  // over (silence made by the export); a decoded frame is stepped over by its
  // own samples, Step(nb_samples), whatever the source says its frames hold.
  // 0 samples per frame means 1024. A zero sample rate or time-base numerator
  // is refused: an E line, and nothing changes (returns false).
  bool InitNextAudio(int32_t samplesPerFrame, int32_t sampleRate, const AVRational& timeBase);
  uint32_t SamplesPerFrame() const { return samplesPerFrame_; }
  int32_t SampleRate() const { return sampleRate_; }

 private:
  uint32_t samplesPerFrame_ = 1024;
  int32_t sampleRate_ = 48000;
};

class PtsManager {
 public:
  PtsManager(int32_t step, const AVRational& timeBase);
  // step x the count so far; the first call returns 0.
  int64_t Next();
  int64_t TimeMs() const { return timeMs_; }
  int64_t Pts() const { return pts_; }
  int64_t Count() const { return count_; }
  int64_t FrameDurationMs() const;
  AVRational TimeBase() const { return timeBase_; }

 private:
  int64_t timeMs_ = 0;
  int64_t pts_ = 0;
  int64_t count_ = 0;
  int32_t step_;
  AVRational timeBase_;
};

}  // namespace cor
