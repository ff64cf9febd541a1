// One hour of 1 kHz gyro samples through GyroStabilizer::Process, forward and
// both ways, and 108 000 frame lookups (an hour at 30 frames a second).
// The "x_realtime" counter is seconds of stream (or of video) per second of
// work on one core.
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "camera_path.h"
#include "gyrostab/gyro_stabilizer.h"

namespace {

constexpr double kSeconds = 3600.0;
constexpr double kRate = 1000.0;

// Built once, on the first call, and kept for the run: 3600 s at 1000 Hz gives 3,600,000 samples.
// Callers fetch it before their timing loop, so synthesis is not timed.
const std::vector<cor::GyroSample>& HourOfSamples() {
  static const std::vector<cor::GyroSample> samples = [] {
    const auto path = cor::test::CameraPath::PanWithShake(0.17, 0.04, 3.0, Eigen::Vector3d(1, 0.3, 0));
    std::vector<cor::GyroSample> out(static_cast<std::size_t>(kSeconds * kRate));
    for (std::size_t i = 0; i < out.size(); ++i) {
      // Taken from the index rather than by adding up steps, so rounding errors do not pile up
      // over millions of samples.
      const double t = static_cast<double>(i) / kRate;
      out[i].timestamp = t;
      out[i].accel = path.Accel(t);
      out[i].gyro = path.Rate(t);
    }
    return out;
  }();
  return samples;
}

void BM_ProcessHour(benchmark::State& state) {
  const auto& samples = HourOfSamples();
  const int bidirectional = static_cast<int>(state.range(0));
  for (auto _ : state) {
    // A new stabiliser for each iteration keeps one pass's state out of the next; its construction
    // is part of the measured time.
    cor::Stabilizer::GyroStabilizer g(-1, cor::Stabilizer::COR_AKF_FILTER, 1);
    benchmark::DoNotOptimize(g.Process(samples, bidirectional, false));
    benchmark::DoNotOptimize(g.GetOrientationCount());
  }
  // The library multiplies the value by the iteration count and divides by the elapsed time, so a
  // pass that takes 2 s reports 3600 / 2 = 1800.
  state.counters["x_realtime"] =
      benchmark::Counter(kSeconds, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ProcessHour)->Arg(0)->Arg(1)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

// Both lookup benchmarks share this one stabiliser, processed forward once outside their timing
// loops.
std::shared_ptr<cor::Stabilizer::GyroStabilizer>& ProcessedHour() {
  static auto g = [] {
    auto s = std::make_shared<cor::Stabilizer::GyroStabilizer>(-1, cor::Stabilizer::COR_AKF_FILTER, 1);
    s->Process(HourOfSamples(), 0, false);
    return s;
  }();
  return g;
}

// The last time is 107999 / 30, about 3599.967 s, which still lies before the last sample at
// 3599.999 s.
std::vector<double> FrameTimes() {
  std::vector<double> t(108000);
  for (std::size_t i = 0; i < t.size(); ++i) t[i] = static_cast<double>(i) / 30.0;
  return t;
}

void BM_FrameLookups(benchmark::State& state) {
  auto& g = ProcessedHour();
  const std::vector<double> times = FrameTimes();
  Eigen::Quaterniond q;
  for (auto _ : state) {
    for (double t : times) benchmark::DoNotOptimize(g->GetQuaternion(q, t));
  }
  state.counters["x_realtime"] =
      benchmark::Counter(kSeconds, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_FrameLookups)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FrameBatchLookup(benchmark::State& state) {
  auto& g = ProcessedHour();
  const std::vector<double> times = FrameTimes();
  // Declared outside the loop so that later iterations can reuse its storage.
  std::vector<Eigen::Quaterniond> out;
  for (auto _ : state) benchmark::DoNotOptimize(g->GetQuaternions(times, out));
  state.counters["x_realtime"] =
      benchmark::Counter(kSeconds, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_FrameBatchLookup)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
