/*
 * Supplies audio tests with input and turns processed output back into plain numbers. A test can
 * have the ffmpeg program write a raw file into a temporary folder, load that file as floats, cut
 * them into timed frames, and later flatten frames for comparison. Cutting and flattening share
 * one interleaved order, so float audio passes through both unchanged. The folders go into one
 * shared list, and what it names is deleted at program exit.
 */
#include "audio_test_util.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <system_error>

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/mathematics.h>
}

#include "av_toolbox/frame_util.h"
#include "llog_testing/scratch_folder.h"

namespace cor::test {

namespace {

// The folders made for one test program, removed when it ends.
struct TempDirs {
  std::mutex mu;
  std::vector<std::string> dirs;
  ~TempDirs() {
    for (const auto& d : dirs) {
      std::error_code ec;
      // The error_code overload reports failure without throwing, so a folder that can't be
      // removed neither ends the program from a destructor nor keeps the later ones from being
      // tried.
      std::filesystem::remove_all(d, ec);
    }
  }
};

TempDirs& Made() {
  static TempDirs made;
  return made;
}

}  // namespace

std::string AudioTempDir() {
  std::string pattern = llog_testing::ScratchTempDir() + "zv_audio_XXXXXX";
  // mkdtemp overwrites the six X characters in place, so it needs a writable copy with its own
  // terminator.
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  const char* dir = mkdtemp(buf.data());
  // The fallback is the shared scratch folder, which is not recorded and so is not deleted at
  // exit.
  if (!dir) return llog_testing::ScratchTempDir();
  auto& made = Made();
  std::lock_guard<std::mutex> lock(made.mu);
  made.dirs.emplace_back(dir);
  return std::string(dir) + "/";
}

bool RunFfmpeg(const std::string& args) {
  const std::string cmd = "ffmpeg -nostdin -hide_banner -loglevel error -y " + args;
  return std::system(cmd.c_str()) == 0;
}

std::vector<float> ReadF32(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Integer division drops an incomplete float at the end: 10 bytes give 2 values.
  std::vector<float> out(bytes.size() / sizeof(float));
  std::memcpy(out.data(), bytes.data(), out.size() * sizeof(float));
  return out;
}

std::vector<std::shared_ptr<MediaSample>> MakeSamples(const std::vector<float>& interleaved,
                                                      int channels, int rate, AVSampleFormat fmt,
                                                      int frame, AVRational time_base,
                                                      int64_t first_sample) {
  std::vector<std::shared_ptr<MediaSample>> out;
  const int64_t total = static_cast<int64_t>(interleaved.size()) / channels;
  AVChannelLayout layout{};
  av_channel_layout_default(&layout, channels);
  for (int64_t start = 0; start < total; start += frame) {
    // The last frame takes what is left: 2500 samples per channel in frames of 1024 give 1024,
    // 1024 and 452.
    const int n = static_cast<int>(std::min<int64_t>(frame, total - start));
    auto f = NewAudioFrame(layout.u.mask, rate, n, fmt);
    for (int i = 0; i < n; ++i) {
      for (int c = 0; c < channels; ++c) {
        const float v = interleaved[(start + i) * channels + c];
        if (fmt == AV_SAMPLE_FMT_FLTP) {
          reinterpret_cast<float*>(f->extended_data[c])[i] = v;
        } else if (fmt == AV_SAMPLE_FMT_FLT) {
          reinterpret_cast<float*>(f->data[0])[i * channels + c] = v;
        } else {
          // Values are converted without scaling, so they must already be in 16-bit units;
          // Interleave reads them back unscaled too.
          reinterpret_cast<int16_t*>(f->data[0])[i * channels + c] = static_cast<int16_t>(v);
        }
      }
    }
    // Each pts is computed from the absolute sample position, so rounding does not add up. At
    // 48000 Hz in milliseconds, starts 1024 and 2048 become 21 and 43.
    f->pts = av_rescale_q(first_sample + start, AVRational{1, rate}, time_base);
    out.push_back(NewMediaSampleWithFrame(f));
  }
  av_channel_layout_uninit(&layout);
  return out;
}

std::vector<float> Interleave(const std::vector<std::shared_ptr<MediaSample>>& samples) {
  std::vector<float> out;
  for (const auto& s : samples) {
    const AVFrame* f = s->GetFrame().get();
    const int channels = f->ch_layout.nb_channels;
    for (int i = 0; i < f->nb_samples; ++i) {
      for (int c = 0; c < channels; ++c) {
        float v = 0;
        switch (f->format) {
          case AV_SAMPLE_FMT_FLTP: v = reinterpret_cast<const float*>(f->extended_data[c])[i]; break;
          case AV_SAMPLE_FMT_FLT: v = reinterpret_cast<const float*>(f->data[0])[i * channels + c]; break;
          case AV_SAMPLE_FMT_S16P: v = reinterpret_cast<const int16_t*>(f->extended_data[c])[i]; break;
          default: v = reinterpret_cast<const int16_t*>(f->data[0])[i * channels + c]; break;
        }
        out.push_back(v);
      }
    }
  }
  return out;
}

}  // namespace cor::test
