// One row of a 60 x 1080 band (strip 60 x 52, eight 8 x 35 cells) through the
// shared-search matcher and through cv::matchTemplate once per cell, same
// strip, same thread; then whole stitcher updates on a 60 x 1080 pair.
// Prints both row rates and their ratio next to the target.
#include "../tests/band_pair.h"
#include "dynamic_stitcher/dynamic_sticher.h"

#include <benchmark/benchmark.h>
#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <map>
#include <sstream>
#include <string>

namespace {

constexpr int kW = 60, kH = 1080;
constexpr double kTarget = 1.5;

struct Pair {
  cv::Mat band1, band2;
  Pair() { cor::band_pair::make(kH, kW, band1, band2); }
};

const Pair& pair() {
  static const Pair p;
  return p;
}

// Row 30 of the default layout: cells at x = 0, 8, ..., 48 and 52, rows
// 510 ... 544; its strip covers band rows 502 ... 553.
struct Row {
  cv::Mat strip;
  std::vector<cv::Rect> cells;
  Row() {
    strip = pair().band2(cv::Rect(0, 502, kW, 52));
    for (int x : {0, 8, 16, 24, 32, 40, 48, 52}) cells.emplace_back(x, 510, 8, 35);
  }
};

const Row& row() {
  static const Row r;
  return r;
}

std::vector<cv::Mat> scoreMaps() {
  return std::vector<cv::Mat>(8, cv::Mat(52 - 35 + 1, kW - 8 + 1, CV_32FC1));
}

// Ours and the peer alternate within every iteration, so both see the same
// machine load; each is timed on its own.
void BM_RowSharedVsPerCell(benchmark::State& state) {
  cv::setNumThreads(1);
  const Row& r = row();
  std::vector<cv::Mat> ours(8), peer(8);
  for (auto& m : ours) m.create(52 - 35 + 1, kW - 8 + 1, CV_32FC1);
  for (auto& m : peer) m.create(52 - 35 + 1, kW - 8 + 1, CV_32FC1);
  cor::myMatchTemplate matcher;
  matcher.setNeedPrepare(true);
  using Clock = std::chrono::steady_clock;
  Clock::duration oursTime{}, peerTime{};
  for (auto _ : state) {
    const auto t0 = Clock::now();
    matcher.run(r.strip, pair().band1, ours, r.cells, cv::TM_CCOEFF_NORMED);
    const auto t1 = Clock::now();
    for (size_t i = 0; i < r.cells.size(); ++i)
      cv::matchTemplate(r.strip, pair().band1(r.cells[i]), peer[i], cv::TM_CCOEFF_NORMED);
    const auto t2 = Clock::now();
    oursTime += t1 - t0;
    peerTime += t2 - t1;
    benchmark::DoNotOptimize(ours[7].data);
    benchmark::DoNotOptimize(peer[7].data);
  }
  const double n = static_cast<double>(state.iterations());
  const double oursS = std::chrono::duration<double>(oursTime).count() / n;
  const double peerS = std::chrono::duration<double>(peerTime).count() / n;
  state.counters["shared_rows_per_s"] = 1.0 / oursS;
  state.counters["per_cell_rows_per_s"] = 1.0 / peerS;
  state.counters["ratio"] = peerS / oursS;
}

// The stitcher prints a timing line per first search; keep it off the report.
struct QuietCout {
  std::ostringstream sink;
  std::streambuf* old = std::cout.rdbuf(sink.rdbuf());
  ~QuietCout() { std::cout.rdbuf(old); }
};

// A stitcher on the default layout of a fully usable band.
struct Stitcher {
  QuietCout quiet;
  cor::DynamicSticher s;
  cv::Mat b1, b2, flow1 = cv::Mat(kH, kW, CV_32FC2), flow2 = cv::Mat(kH, kW, CV_32FC2);
  Stitcher() {
    cv::setNumThreads(-1);
    const cv::Mat map = cor::band_pair::map(kH, kW);
    s.init(map, map, 0, 20, false, true, true, true, kW, kH, 60, 7);
  }
  void frame(int mode) {
    pair().band1.copyTo(b1);  // the frame step blurs the bands in place
    pair().band2.copyTo(b2);
    s.update(b1, b2, flow1, flow2, mode);
  }
};

void BM_UpdateFirstSearch(benchmark::State& state) {
  Stitcher st;
  for (auto _ : state) st.frame(0);
}

void BM_UpdateTracking(benchmark::State& state) {
  Stitcher st;
  st.frame(1);  // the first search of the sequence
  for (auto _ : state) st.frame(1);
}

BENCHMARK(BM_RowSharedVsPerCell)->MinWarmUpTime(0.2)->MinTime(2.0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UpdateFirstSearch)->MinWarmUpTime(0.2)->MinTime(1.0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UpdateTracking)->MinWarmUpTime(0.2)->MinTime(1.0)->Unit(benchmark::kMillisecond);

class RecordingReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration) continue;
      const std::string name = run.benchmark_name();
      if (name.rfind("BM_RowSharedVsPerCell", 0) != 0) continue;
      for (const char* key : {"shared_rows_per_s", "per_cell_rows_per_s", "ratio"})
        if (run.counters.count(key)) rowFigures[key] = run.counters.at(key).value;
    }
  }
  std::map<std::string, double> rowFigures;
};

// Both ways must give the same scores before their times mean anything.
bool scoresAgree() {
  const Row& r = row();
  std::vector<cv::Mat> ours = scoreMaps();
  for (auto& m : ours) m = m.clone();
  cor::myMatchTemplate matcher;
  matcher.setNeedPrepare(true);
  matcher.run(r.strip, pair().band1, ours, r.cells, cv::TM_CCOEFF_NORMED);
  double worst = 0;
  for (size_t i = 0; i < r.cells.size(); ++i) {
    cv::Mat peer;
    cv::matchTemplate(r.strip, pair().band1(r.cells[i]), peer, cv::TM_CCOEFF_NORMED);
    worst = std::max(worst, cv::norm(ours[i], peer, cv::NORM_INF));
  }
  std::printf("scores: largest difference to cv::matchTemplate %.3g (limit 1e-4)\n", worst);
  return worst <= 1e-4;
}

}  // namespace

int main(int argc, char** argv) {
  if (!scoresAgree()) return 1;
  benchmark::Initialize(&argc, argv);
  RecordingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  if (reporter.rowFigures.size() == 3) {
    const double ratio = reporter.rowFigures["ratio"];
    std::printf("rows per second, one thread: shared search %.0f, cv::matchTemplate per cell %.0f\n",
                reporter.rowFigures["shared_rows_per_s"], reporter.rowFigures["per_cell_rows_per_s"]);
    std::printf("ratio %.2fx (target >= %.1fx): %s\n", ratio, kTarget, ratio >= kTarget ? "reached" : "NOT reached");
  }
  benchmark::Shutdown();
  return 0;
}
