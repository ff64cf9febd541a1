// Noise suppression of 60 s of 48 kHz stereo on one core: the sample denoiser
// alone, and the chain denoise -> volume -> fade. Reports seconds of audio per
// second of wall time ("audio_x", i.e. times real time).
#include <sched.h>

#include <cmath>
#include <random>

#include <benchmark/benchmark.h>

extern "C" {
#include <libavutil/channel_layout.h>
}

#include "av_toolbox/frame_util.h"
#include "editor2/utils/AudioSampleDenoise.h"
#include "editor2/utils/SisoFilter.h"

namespace {

constexpr int kRate = 48000;
constexpr int kSeconds = 60;

void PinToOneCore() {
  cpu_set_t set;
  CPU_ZERO(&set);
  // sched_getcpu gives -1 on failure; core 0 is used then.
  CPU_SET(sched_getcpu() < 0 ? 0 : sched_getcpu(), &set);
  sched_setaffinity(0, sizeof(set), &set);
}

// Built on first use and shared by both benchmarks. The fixed seed gives the same noise in each
// run, so timings stay comparable.
const cor::SampleList& Input() {
  static const cor::SampleList samples = [] {
    cor::SampleList out;
    std::mt19937 rng(1);
    std::normal_distribution<float> noise(0.0f, 0.02f);
    // 2,880,000 samples make 2812.5 frames of 1024, so 2813 are made and the last runs 512 samples
    // past the 60 s.
    for (int64_t start = 0; start < int64_t{kRate} * kSeconds; start += 1024) {
      auto f = cor::NewAudioFrame(AV_CH_LAYOUT_STEREO, kRate, 1024, AV_SAMPLE_FMT_FLTP);
      for (int c = 0; c < 2; ++c) {
        auto* d = reinterpret_cast<float*>(f->extended_data[c]);
        for (int i = 0; i < 1024; ++i) {
          d[i] = 0.2f * std::sin(2 * static_cast<float>(M_PI) * 440.0f * (start + i) / kRate) +
                 noise(rng);
        }
      }
      // Milliseconds, matching the 1/1000 time base given to the filters: the second frame gets
      // 1024 * 1000 / 48000 = 21.
      f->pts = start * 1000 / kRate;
      out.push_back(cor::NewMediaSampleWithFrame(f));
    }
    return out;
  }();
  return samples;
}

void ReportRate(benchmark::State& state) {
  // kIsRate divides by the measured time: two iterations give 120 s of audio, so 4 s of work would
  // report 30.
  state.counters["audio_x"] = benchmark::Counter(static_cast<double>(kSeconds) * state.iterations(),
                                                 benchmark::Counter::kIsRate);
}

void BM_AudioSampleDenoise(benchmark::State& state) {
  PinToOneCore();
  const cor::SampleList& in = Input();
  for (auto _ : state) {
    // A new denoiser for each iteration, so no state carries over; its construction is timed too.
    cor::AudioSampleDenoise denoise({1, 1000}, 0.3f, 0.7f);
    size_t n = 0;
    auto drain = [&] {
      for (std::shared_ptr<cor::MediaSample> s; denoise.RecvSample(&s) == nullptr && s;) ++n;
    };
    for (const auto& s : in) {
      denoise.SendSample(s);
      drain();
    }
    // Samples may still come out after the end of input, hence one more drain.
    denoise.SendEof();
    drain();
    benchmark::DoNotOptimize(n);
  }
  ReportRate(state);
}

void BM_DenoiseVolumeFadeChain(benchmark::State& state) {
  PinToOneCore();
  const cor::SampleList& in = Input();
  for (auto _ : state) {
    const AVRational tb{1, 1000};
    cor::SisoFilterChain chain({std::make_shared<cor::RnnDenoiseFilter>(0.3f, 0.7f, tb),
                                std::make_shared<cor::AudioVolume>(0.8, tb),
                                std::make_shared<cor::AFadeFilter>(1000, 1000, 0, 60000, tb)});
    cor::SampleList out;
    for (const auto& s : in) {
      chain.Filter(s, &out);
      // Dropping the output after each sample keeps a minute of results from piling up in memory.
      out.clear();
    }
    chain.Filter(nullptr, &out);
    benchmark::DoNotOptimize(out);
  }
  ReportRate(state);
}

BENCHMARK(BM_AudioSampleDenoise)->Unit(benchmark::kSecond)->Iterations(2);
BENCHMARK(BM_DenoiseVolumeFadeChain)->Unit(benchmark::kSecond)->Iterations(2);

}  // namespace
