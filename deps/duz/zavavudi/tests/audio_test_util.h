// Fixtures of the audio tests: WAVs and raw references made by the ffmpeg
// program, samples cut from raw audio, and output gathered back.
#pragma once

#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/rational.h>
#include <libavutil/samplefmt.h>
}

#include "av_toolbox/media_sample.h"

namespace cor::test {

// A fresh directory for one test's files, removed when the test program ends.
std::string AudioTempDir();
// Runs the ffmpeg program with these arguments; true when it succeeded.
bool RunFfmpeg(const std::string& args);
// Interleaved samples of a raw f32le file (empty when missing).
std::vector<float> ReadF32(const std::string& path);
// Interleaved float audio cut into samples of `frame` samples (the last one
// shorter), in float interleaved or planar format, pts in `time_base`.
std::vector<std::shared_ptr<MediaSample>> MakeSamples(const std::vector<float>& interleaved,
                                                      int channels, int rate, AVSampleFormat fmt,
                                                      int frame, AVRational time_base,
                                                      int64_t first_sample = 0);
// Float (interleaved or planar) or 16-bit output back to interleaved floats.
std::vector<float> Interleave(const std::vector<std::shared_ptr<MediaSample>>& samples);

}  // namespace cor::test
