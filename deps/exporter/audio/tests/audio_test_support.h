// Audio fixtures of the export audio tests: files made by the ffmpeg program,
// their decoded samples, and the samples as one interleaved float list.
#pragma once

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/mathematics.h>
#include <libavutil/samplefmt.h>
}

#include "exporter/audio/AudioSampleMixer.h"
#include "exporter_testing/MediaFiles.h"

namespace cor::audiotest {

constexpr int kRate = 48000;
constexpr uint64_t kStereo = AV_CH_LAYOUT_STEREO;
constexpr int kFltp = AV_SAMPLE_FMT_FLTP;
constexpr AVRational kTb{1, 48000};

// The fixtures, made once per test program.
struct Files {
  testing_support::ScratchDir dir{"exporter_audio"};
  std::string a48, b48, mono441, ramp, ramp_f32, music;
  Files() {
    auto Make = [&](const std::string& name, const std::string& source, const std::vector<std::string>& out) {
      std::vector<std::string> args{"-f", "lavfi", "-i", source};
      args.insert(args.end(), out.begin(), out.end());
      args.push_back(dir.File(name));
      EXPECT_TRUE(testing_support::Ffmpeg(args)) << name;
      return dir.File(name);
    };
    // 16-bit stereo WAV: 1024 samples a packet, as the export's frames.
    const std::vector<std::string> s16stereo{"-ac", "2", "-c:a", "pcm_s16le"};
    a48 = Make("a48.wav", "sine=frequency=440:sample_rate=48000:duration=2", s16stereo);
    b48 = Make("b48.wav", "sine=frequency=880:sample_rate=48000:duration=2", s16stereo);
    mono441 = Make("m441.wav", "sine=frequency=440:sample_rate=44100:duration=2", {"-c:a", "pcm_f32le"});
    // A stereo ramp from 0 to 1 over 3 s: its value tells the file time.
    ramp = Make("ramp.wav", "aevalsrc=t/3|t/3:s=48000:d=3", s16stereo);
    // The same ramp as float stereo WAV: 512 samples a packet, half a frame.
    ramp_f32 = Make("ramp_f32.wav", "aevalsrc=t/3|t/3:s=48000:d=3", {"-ac", "2", "-c:a", "pcm_f32le"});
    music = Make("music.m4a", "sine=frequency=330:sample_rate=48000:duration=3", {"-ac", "2", "-c:a", "aac"});
  }
};

inline const Files& Fixtures() {
  static Files files;
  return files;
}

inline std::vector<std::shared_ptr<MediaSample>> Decode(const std::string& path, int64_t inPoint = 0) {
  auto clip = std::make_shared<ExporterAudioClip>(path, 1.0);
  clip->inPoint = inPoint;
  AudioReader reader(clip);
  EXPECT_EQ(reader.Init(), nullptr);
  std::vector<std::shared_ptr<MediaSample>> out;
  for (int guard = 0; guard < 100000; ++guard) {
    std::shared_ptr<MediaUnit> unit;
    EXPECT_EQ(reader.ReadSample(unit), nullptr);
    if (!unit) break;
    // Pts in the mixers' 1/48000, as every caller of a mixer hands them over.
    AVFrame* f = unit->samples[0]->GetFrame().get();
    f->pts = av_rescale_q(f->pts, reader.GetTrack()->time_base, kTb);
    out.push_back(unit->samples[0]);
  }
  return out;
}

// Planar or packed float frames as one interleaved list.
inline std::vector<float> Interleaved(const std::vector<std::shared_ptr<MediaSample>>& samples) {
  std::vector<float> out;
  for (const auto& s : samples) {
    const AVFrame* f = s->GetFrame().get();
    const int ch = f->ch_layout.nb_channels;
    const bool planar = av_sample_fmt_is_planar(static_cast<AVSampleFormat>(f->format));
    for (int i = 0; i < f->nb_samples; ++i)
      for (int c = 0; c < ch; ++c)
        out.push_back(planar ? reinterpret_cast<const float*>(f->extended_data[c])[i]
                             : reinterpret_cast<const float*>(f->extended_data[0])[i * ch + c]);
  }
  return out;
}

inline double Rms(const std::vector<float>& v, size_t from, size_t to) {
  double sum = 0;
  for (size_t i = from; i < to; ++i) sum += double(v[i]) * v[i];
  return std::sqrt(sum / double(to - from));
}

}  // namespace cor::audiotest
