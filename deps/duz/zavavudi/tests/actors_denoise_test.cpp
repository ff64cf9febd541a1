// The noise suppressor layer and its frame-synchronous state: exact alignment
// in delay-only mode, and a measured noise reduction on a tone in white noise.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
}

#include "av_toolbox/frame_util.h"
#include "av_toolbox/rnn_denoise_sync.h"

namespace cor {
namespace {

constexpr int kRate = 48000;

std::shared_ptr<AVFrame> MonoFrame(const std::vector<int16_t>& samples, size_t offset, int count,
                                   int64_t pts) {
  auto frame = NewAudioFrame(AV_CH_LAYOUT_MONO, kRate, count, AV_SAMPLE_FMT_S16);
  auto* data = reinterpret_cast<int16_t*>(frame->data[0]);
  for (int i = 0; i < count; ++i) data[i] = samples[offset + i];
  frame->pts = pts;
  return frame;
}

// Feeds the signal in frames of `frame_size` like the voice denoiser does and
// returns the concatenated output frames (and their pts).
std::vector<int16_t> Pump(RnnDenoiseSync& sync, const std::vector<int16_t>& input, int frame_size,
                         std::vector<int64_t>* pts_out = nullptr) {
  std::vector<int16_t> output;
  auto drain = [&] {
    while (auto frame = sync.RecvFrame()) {
      auto* data = reinterpret_cast<int16_t*>(frame->data[0]);
      output.insert(output.end(), data, data + frame->nb_samples);
      if (pts_out) pts_out->push_back(frame->pts);
    }
  };
  for (size_t offset = 0; offset + frame_size <= input.size(); offset += frame_size) {
    sync.SendFrame(MonoFrame(input, offset, frame_size, static_cast<int64_t>(offset)));
    drain();
  }
  sync.SendEof();
  drain();
  return output;
}

std::vector<int16_t> Ramp(size_t n) {
  std::vector<int16_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<int16_t>((i * 7) % 30011 - 15000);
  return v;
}

TEST(RnnDenoiseSyncState, NewRecordHoldsOnlyALibraryState) {
  RnnDenoiseSync sync;
  EXPECT_NE(sync.denoise_state(), nullptr);
  EXPECT_EQ(sync.current_frame(), nullptr);
  EXPECT_EQ(sync.read_position(), 0);
  EXPECT_EQ(sync.write_position(), 0);
  EXPECT_EQ(sync.finished_count(), 0u);
  EXPECT_FALSE(sync.eof());
  EXPECT_TRUE(sync.first_block());
  EXPECT_EQ(sync.RecvFrame(), nullptr);
}

TEST(RnnDenoiseSyncState, RefusedFrames) {
  RnnDenoiseSync sync;
  sync.SendFrame(nullptr);
  std::vector<int16_t> small(479, 1);
  sync.SendFrame(MonoFrame(small, 0, 479, 0));
  auto floats = NewAudioFrame(AV_CH_LAYOUT_MONO, kRate, 1024, AV_SAMPLE_FMT_FLT);
  sync.SendFrame(floats);
  EXPECT_EQ(sync.current_frame(), nullptr);
  sync.SendEof();  // without a current frame: only the flag
  EXPECT_TRUE(sync.eof());
  EXPECT_EQ(sync.RecvFrame(), nullptr);
  std::vector<int16_t> ok(1024, 1);
  sync.SendFrame(MonoFrame(ok, 0, 1024, 0));  // after end of stream: dropped
  EXPECT_EQ(sync.current_frame(), nullptr);
}

TEST(RnnDenoiseSyncAlignment, DelayOnlyOutputEqualsInputSampleForSample) {
  for (int frame_size : {1024, 480, 1000}) {
    SCOPED_TRACE(frame_size);
    RnnDenoiseSync sync(rnnoise_delay_only_model());
    const int frames = 20;
    auto input = Ramp(static_cast<size_t>(frame_size) * frames);
    std::vector<int64_t> pts;
    auto output = Pump(sync, input, frame_size, &pts);
    // Every frame comes back, in order, with its own timestamp.
    ASSERT_EQ(output.size(), input.size());
    ASSERT_EQ(pts.size(), static_cast<size_t>(frames));
    for (int f = 0; f < frames; ++f) EXPECT_EQ(pts[f], static_cast<int64_t>(f) * frame_size);
    for (size_t i = 0; i < input.size(); ++i) ASSERT_EQ(output[i], input[i]) << "sample " << i;
  }
}

TEST(RnnDenoiseSyncAlignment, FramesLeaveOneBlockLateAndInPlace) {
  RnnDenoiseSync sync(rnnoise_delay_only_model());
  auto input = Ramp(1024 * 3);
  auto f0 = MonoFrame(input, 0, 1024, 0);
  sync.SendFrame(f0);  // becomes the current frame; nothing processed
  EXPECT_EQ(sync.read_position(), 0);
  EXPECT_EQ(sync.RecvFrame(), nullptr);
  auto f1 = MonoFrame(input, 1024, 1024, 1024);
  sync.SendFrame(f1);
  // The first block's output was dropped: read leads write by one block.
  EXPECT_FALSE(sync.first_block());
  EXPECT_EQ(sync.read_position() - sync.write_position(), 480);
  auto out0 = sync.RecvFrame();
  ASSERT_EQ(out0, f0);  // the same frame object, overwritten in place
  EXPECT_EQ(sync.current_frame(), f1);
  auto f2 = MonoFrame(input, 2048, 1024, 2048);
  sync.SendFrame(f2);
  EXPECT_EQ(sync.read_position() - sync.write_position(), 480);
  EXPECT_EQ(sync.RecvFrame(), f1);
  sync.SendEof();
  EXPECT_EQ(sync.RecvFrame(), f2);  // end of stream flushes the last real frame
  EXPECT_EQ(sync.RecvFrame(), nullptr);
  // A frame still held by its sender keeps its denoised samples after the
  // record goes away.
  auto* data = reinterpret_cast<int16_t*>(f2->data[0]);
  EXPECT_EQ(data[1023], input[2048 + 1023]);
}

TEST(RnnDenoiseSyncState, DestroyingDropsOnlyTheRecordsReferences) {
  auto input = Ramp(1024 * 4);
  auto held = MonoFrame(input, 0, 1024, 0);
  std::weak_ptr<AVFrame> dropped;
  {
    RnnDenoiseSync sync(rnnoise_delay_only_model());
    sync.SendFrame(held);
    auto other = MonoFrame(input, 1024, 1024, 1024);
    dropped = other;
    sync.SendFrame(other);
    sync.SendFrame(MonoFrame(input, 2048, 1024, 2048));
    EXPECT_EQ(sync.finished_count(), 2u);  // held and other wait in the queue
  }
  EXPECT_TRUE(dropped.expired());
  ASSERT_EQ(held.use_count(), 1);
  auto* data = reinterpret_cast<int16_t*>(held->data[0]);
  for (int i = 0; i < 1024; ++i) ASSERT_EQ(data[i], input[i]);  // denoised in place (delay only)
  RnnDenoiseSync unused;  // never received a frame: destroys only its state
}

// Least-squares fit of a sine and cosine at `freq` over [from, to).
struct ToneFit {
  double sin_amp = 0, cos_amp = 0;
  double Amplitude() const { return std::sqrt(sin_amp * sin_amp + cos_amp * cos_amp); }
};

ToneFit FitTone(const std::vector<double>& x, double freq, size_t from, size_t to) {
  ToneFit fit;
  for (size_t i = from; i < to; ++i) {
    double w = 2 * M_PI * freq * i / kRate;
    fit.sin_amp += x[i] * std::sin(w);
    fit.cos_amp += x[i] * std::cos(w);
  }
  const double n = static_cast<double>(to - from);
  fit.sin_amp *= 2 / n;
  fit.cos_amp *= 2 / n;
  return fit;
}

double ToneAmplitude(const std::vector<double>& x, double freq, size_t from, size_t to) {
  return FitTone(x, freq, from, to).Amplitude();
}

// RMS of what is left after removing the fitted tone.
double ResidualRms(const std::vector<double>& x, double freq, size_t from, size_t to) {
  const ToneFit fit = FitTone(x, freq, from, to);
  double sum = 0;
  for (size_t i = from; i < to; ++i) {
    double w = 2 * M_PI * freq * i / kRate;
    double r = x[i] - fit.sin_amp * std::sin(w) - fit.cos_amp * std::cos(w);
    sum += r * r;
  }
  return std::sqrt(sum / static_cast<double>(to - from));
}

TEST(RnnDenoiseSyncNoise, WhiteNoiseOnAToneIsReducedAndTheToneKeepsItsLevel) {
  const double freq = 1000.0, amplitude = 8000.0;
  const size_t n = kRate * 3;
  std::mt19937 rng(7);
  std::normal_distribution<double> noise(0.0, 1000.0);
  std::vector<int16_t> input(n);
  std::vector<double> clean(n), noisy(n);
  for (size_t i = 0; i < n; ++i) {
    clean[i] = amplitude * std::sin(2 * M_PI * freq * i / kRate);
    noisy[i] = clean[i] + noise(rng);
    input[i] = static_cast<int16_t>(std::lround(std::clamp(noisy[i], -32768.0, 32767.0)));
  }
  RnnDenoiseSync sync;
  auto output = Pump(sync, input, 1024);
  ASSERT_GE(output.size(), n - 1024);
  std::vector<double> out(output.begin(), output.end());
  std::vector<double> in(input.begin(), input.end());
  // Measure after the first second, when the noise floor has settled.
  const size_t from = kRate, to = output.size();
  const double noise_in = ResidualRms(in, freq, from, to);
  const double noise_out = ResidualRms(out, freq, from, to);
  const double reduction_db = 20 * std::log10(noise_in / noise_out);
  const double tone_in = ToneAmplitude(in, freq, from, to);
  const double tone_out = ToneAmplitude(out, freq, from, to);
  const double tone_change_db = 20 * std::log10(tone_out / tone_in);
  RecordProperty("noise_reduction_db", std::to_string(reduction_db));
  RecordProperty("tone_change_db", std::to_string(tone_change_db));
  std::printf("noise reduction %.2f dB, tone level change %.3f dB\n", reduction_db,
              tone_change_db);
  EXPECT_GT(reduction_db, 10.0);
  EXPECT_LT(std::fabs(tone_change_db), 1.0);
}

TEST(RnnDenoiseLayer, ProcessesInPlaceWithOneFrameOfLatency) {
  EXPECT_EQ(rnnoise_get_frame_size(), 480);
  DenoiseState* st = rnnoise_create(nullptr);
  // A steady tone (stationary, narrow): after settling, each output block is
  // the previous input block, nearly unchanged.
  std::vector<float> prev(480), block(480);
  double err = 0, ref = 0;
  for (int f = 0; f < 200; ++f) {
    for (int i = 0; i < 480; ++i) block[i] = 8000.0f * std::sin(2 * M_PI * 750.0 * (f * 480 + i) / kRate);
    std::vector<float> in = block;
    rnnoise_process_frame(st, block.data(), block.data());
    if (f >= 100) {
      for (int i = 0; i < 480; ++i) {
        err += (block[i] - prev[i]) * (block[i] - prev[i]);
        ref += prev[i] * prev[i];
      }
    }
    prev = in;
  }
  rnnoise_destroy(st);
  EXPECT_LT(10 * std::log10(err / ref), -20.0);
}

}  // namespace
}  // namespace cor
