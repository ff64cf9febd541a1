// The footage orientation filter's Process over one hour of 30 fps
// orientations (a hand-held pan), for the free-footage type (4) and the
// full-directional type (2, with side directions). "x_realtime" is seconds of
// video per second of work on one core.
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "camera_path.h"
#include "gyrostab/footage/footage_filters.h"

namespace {

constexpr double kSeconds = 3600.0;
constexpr double kFps = 30.0;

// Two 3040 x 3040 fisheye lenses side by side in a 6080 x 3040 frame.
const char* kDualFisheyeOffset =
    "2_1500.000_1520.000_1520.000_0.000_0.000_0.000_1500.000_4560.000_1520.000_0.000_0.000_180.000_6080_3040_2819";

const std::vector<Eigen::Quaterniond>& HourOfOrientations() {
  static const std::vector<Eigen::Quaterniond> path = [] {
    const auto camera = cor::test::CameraPath::PanWithShake(0.17, 0.04, 3.0, Eigen::Vector3d(1, 0.3, 0));
    std::vector<Eigen::Quaterniond> out(static_cast<std::size_t>(kSeconds * kFps));
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = camera.Orientation(static_cast<double>(i) / kFps);
    return out;
  }();
  return path;
}

void BM_OrientFilterProcessHour(benchmark::State& state) {
  const auto& path = HourOfOrientations();
  auto f = cor::CreateFootageFirFilter(1);
  f->SetSourceLensOffset(kDualFisheyeOffset);
  f->boundary->SetView(Eigen::Vector4d(0.0, 60 * 3.141592653589793 / 180, 1920, 1080));
  f->SetStabType(static_cast<int>(state.range(0)));
  for (std::size_t i = 0; i < path.size(); ++i) f->AddSample(path[i], static_cast<double>(i) / kFps, -1);
  for (auto _ : state) {
    f->Process();
    benchmark::DoNotOptimize(f->smoothed.data());
  }
  state.counters["x_realtime"] = benchmark::Counter(kSeconds, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_OrientFilterProcessHour)->Arg(4)->Arg(2)->Unit(benchmark::kSecond)->Iterations(2)->UseRealTime();

}  // namespace

