// cor::AudioEmptyClipReader: silence for an empty clip on an audio track,
// float planar, at most 1024 samples a piece, from the current time to the
// end of the clip's range. The time advances by the exact length of what was
// delivered; each piece's pts is that time rounded to whole milliseconds.
// A sample rate of 0 or less is refused when the reader is made: every
// NextSample then returns that error.
#pragma once

#include <cstdint>
#include <memory>

#include "av_toolbox/error.h"
#include "av_toolbox/media_sample.h"

namespace cor {

class Clip;

class AudioEmptyClipReader {
 public:
  AudioEmptyClipReader(std::shared_ptr<Clip> clip, int32_t sampleRate, uint64_t channelLayout);

  // Sets `sample` to the next silent piece, or empties it at the clip's end.
  // An error when the reader was made with a sample rate of 0 or less, or
  // when FFmpeg refuses the layout.
  std::shared_ptr<Error> NextSample(std::shared_ptr<MediaSample>* sample);
  void SeekTo(double ms) { currentMs_ = ms; }
  void Reset();

 private:
  std::shared_ptr<Clip> clip_;
  int32_t sampleRate_;
  uint64_t channelLayout_;
  double currentMs_;
  std::shared_ptr<Error> error_;
};

}  // namespace cor
