// cor::ClipFrameCacher: the decoded video frames of one source stretch of a
// clip (its head or its tail), made once by PrepareCache through the pull
// reader and held in memory, so that a clip can show frames before its
// decoder runs and after it was closed.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/rational.h>
}

#include "av_toolbox/any.h"
#include "av_toolbox/error.h"
#include "av_toolbox/media_sample.h"

struct AVFrame;

namespace cor {

class Interrupter;

inline constexpr const char* kClipFrameCacherErrorDomain = "com.corvana.duz.ClipFrameCacher";

class ClipFrameCacher {
 public:
  // Progress in [0, 1] while the cache is made.
  using ProgressCallback = std::function<void(double)>;

  ClipFrameCacher(std::string url, double srcStartMs, double srcEndMs, bool front,
                  std::string text, std::shared_ptr<Interrupter> interrupter, std::string name,
                  std::map<int, cor::any> settings);
  ~ClipFrameCacher();

  // Decodes the frames whose time lies in [start, end] ms of the source; a
  // head cache also keeps the frames after end up to the next key frame. An
  // empty stretch, a file without video or an interrupt is an error.
  std::shared_ptr<Error> PrepareCache(const ProgressCallback& progress);

  AVRational GetTimeBase() const { return timeBase_; }
  void SetTimeBase(AVRational timeBase) { timeBase_ = timeBase; }
  AVRational GetFramerate() const { return frameRate_; }
  double GetRotate() const { return rotation_; }
  // Pts of the first and last cached frame in the set time base.
  int64_t GetStartFramePts() const;
  int64_t GetEndFramePts() const;

  // The next sample is the first cached frame at or after pts (set time base).
  void SeekToPts(int64_t pts);
  // The read position goes back to the first cached frame.
  void Reset();
  // Drops the decoder state; the held frames are the cache and stay.
  void ReleaseDecoder();
  // The next cached frame (pts in the set time base); none after the last.
  std::shared_ptr<Error> NextSample(std::shared_ptr<MediaSample>& sample);

  const std::string& GetName() const { return name_; }
  bool IsFront() const { return front_; }
  size_t GetFrameCount() const { return frames_.size(); }

 private:
  int64_t ToSetTimeBase(int64_t ownPts) const;

  std::string url_;
  double srcStartMs_;
  double srcEndMs_;
  bool front_;
  std::string text_;
  std::shared_ptr<Interrupter> interrupter_;
  std::string name_;
  std::map<int, cor::any> settings_;
  AVRational ownTimeBase_{1, 1};
  AVRational timeBase_{1, 1};
  AVRational frameRate_{1, 1};
  double rotation_ = 0.0;
  std::vector<std::shared_ptr<AVFrame>> frames_;  // pts in ownTimeBase_
  size_t next_ = 0;
};

}  // namespace cor
