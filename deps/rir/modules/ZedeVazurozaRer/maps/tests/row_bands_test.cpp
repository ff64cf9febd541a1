#include "maps/row_bands.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>
#include <string>
#include <vector>

#include "llog/load_factor.h"
#include "maps/map_row_transform.h"

namespace {

using cor::RowBand;
using cor::RowBandWay;
using cor::RowSplit;

struct SplitCase {
  const char* what;
  RowSplit split;
  int bands;
  int rows;
  int firstRow;
  std::vector<RowBand> expected;
};

class RowSplitTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(RowSplitTest, CutsRowsIntoFloorOrCeilingBands) {
  const SplitCase& c = GetParam();
  EXPECT_EQ(cor::rowBands(c.split, c.bands, c.rows, c.firstRow), c.expected) << c.what;
}

const RowSplit F = RowSplit::Floor;
const RowSplit Ce = RowSplit::Ceiling;
INSTANTIATE_TEST_SUITE_P(
    Splits, RowSplitTest,
    ::testing::Values(
        SplitCase{"floor 10/6", F, 6, 10, 0, {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 10}}},
        SplitCase{"floor 3/8",
                  F,
                  8,
                  3,
                  0,
                  {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 3}}},
        SplitCase{
            "floor 5/6 (byte remap)", F, 6, 5, 0, {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 5}}},
        SplitCase{"floor 13/6 (byte remap)",
                  F,
                  6,
                  13,
                  0,
                  {{0, 2}, {2, 4}, {4, 6}, {6, 8}, {8, 10}, {10, 13}}},
        SplitCase{"floor with offset", F, 3, 7, 4, {{4, 6}, {6, 8}, {8, 11}}},
        SplitCase{"floor 0 rows", F, 3, 0, 0, {{0, 0}, {0, 0}, {0, 0}}},
        SplitCase{"ceiling 10/4 (map rows)", Ce, 4, 10, 0, {{0, 3}, {3, 6}, {6, 9}, {9, 10}}},
        SplitCase{"ceiling 2/4", Ce, 4, 2, 0, {{0, 1}, {1, 2}, {2, 2}, {2, 2}}},
        SplitCase{"ceiling 10/8 (pooled remap)",
                  Ce,
                  8,
                  10,
                  0,
                  {{0, 2}, {2, 4}, {4, 6}, {6, 8}, {8, 10}, {10, 10}, {10, 10}, {10, 10}}},
        SplitCase{"ceiling 0 rows", Ce, 2, 0, 0, {{0, 0}, {0, 0}}},
        SplitCase{"no band count", Ce, 0, 5, 0, {{0, 5}}},
        SplitCase{"negative band count", F, -3, 5, 0, {{0, 5}}}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

class RowBandWayTest : public ::testing::TestWithParam<RowBandWay> {};

TEST_P(RowBandWayTest, RunsEveryBandOnceAndWaits) {
  const int rows = 1001;
  std::vector<int> hits(rows, 0);
  std::atomic<int> calls{0};
  cor::runRowBands(GetParam(), RowSplit::Ceiling, 7, rows, [&](int first, int end) {
    for (int r = first; r < end; ++r) ++hits[r];
    ++calls;
  });
  EXPECT_EQ(calls.load(), 7);
  for (int r = 0; r < rows; ++r) ASSERT_EQ(hits[r], 1) << r;
}

TEST_P(RowBandWayTest, LowestFailingBandReachesTheCallerAfterAllBands) {
  std::atomic<int> finished{0};
  try {
    cor::runRowBands(GetParam(), RowSplit::Floor, 6, 60, [&](int first, int end) {
      const int band = first / 10;
      ++finished;
      if (band == 4) throw std::runtime_error("band 4");
      if (band == 2) throw std::logic_error("band 2");
    });
    FAIL() << "no exception";
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "band 2");
  }
  EXPECT_EQ(finished.load(), 6);
}

INSTANTIATE_TEST_SUITE_P(Ways, RowBandWayTest,
                         ::testing::Values(RowBandWay::Async, RowBandWay::Pool,
                                           RowBandWay::Threads),
                         [](const auto& info) {
                           return std::string(info.param == RowBandWay::Async  ? "Async"
                                              : info.param == RowBandWay::Pool ? "Pool"
                                                                               : "Threads");
                         });

TEST(RowBands, NestedBandsOnTheSamePoolDoNotWaitOnIt) {
  // More outer bands than the pool has workers, each with inner bands on the
  // same pool: the inner bands run on the outer band's worker.
  std::atomic<int> inner{0};
  cor::runRowBandsOnPool(cor::sharedMapPool(), RowSplit::Ceiling, 16, 16, [&](int, int) {
    cor::runRowBandsOnPool(cor::sharedMapPool(), RowSplit::Ceiling, 4, 8,
                           [&](int first, int end) { inner += end - first; });
  });
  EXPECT_EQ(inner.load(), 16 * 8);
}

// The calling thread takes bands too: with the pool's only worker held by
// another task, every band still runs (on the caller) and the call returns;
// a task that starts later finds nothing left and leaves the call's bands
// alone.
TEST(RowBands, BandsOnABusyPoolRunOnTheCallingThread) {
  ThreadPool pool(1);
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::promise<void> holding;
  pool.post([released, &holding] {
    holding.set_value();
    released.wait();
  });
  holding.get_future().wait();
  std::vector<int> hits(12, 0);
  std::atomic<bool> returned{false};
  auto call = std::async(std::launch::async, [&] {
    cor::runRowBandsOnPool(pool, RowSplit::Ceiling, 4, 12, [&](int first, int end) {
      for (int r = first; r < end; ++r) ++hits[static_cast<size_t>(r)];
    });
    returned = true;
  });
  llog::LoadStretchedWait wait(std::chrono::seconds(10));
  while (!returned && !wait.Over()) std::this_thread::sleep_for(wait.Next(std::chrono::milliseconds(5)));
  const bool returnedWhileHeld = returned;
  release.set_value();
  call.get();
  EXPECT_TRUE(returnedWhileHeld) << "the bands waited for the held worker";
  for (int r = 0; r < 12; ++r) EXPECT_EQ(hits[static_cast<size_t>(r)], 1) << r;
  // The queued task, run once the worker is free, takes no band.
  std::promise<void> drained;
  pool.post([&drained] { drained.set_value(); });
  drained.get_future().wait();
  for (int r = 0; r < 12; ++r) EXPECT_EQ(hits[static_cast<size_t>(r)], 1) << r;
}

// Exactly the bytes asked for are cleared, whether they end inside a page or
// on its edge, with fewer or more pieces than the buffer has pages.
TEST(ZeroBytesOnPool, ClearsExactlyTheGivenBytes) {
  ThreadPool pool(4);
  constexpr size_t kGuard = 64;
  for (const size_t bytes : {size_t{0}, size_t{1}, size_t{4095}, size_t{4096}, size_t{4097},
                             size_t{3 * 4096 + 5}, size_t{(1 << 20) + 3}}) {
    for (const int bands : {0, 1, 3, 64}) {
      SCOPED_TRACE(testing::Message() << bytes << " bytes in " << bands << " bands");
      std::vector<unsigned char> buffer(bytes + 2 * kGuard, 0xAB);
      cor::zeroBytesOnPool(pool, buffer.data() + kGuard, bytes, bands);
      size_t wrong = 0;
      for (size_t i = 0; i < buffer.size(); ++i) {
        const bool inside = i >= kGuard && i < kGuard + bytes;
        if (buffer[i] != (inside ? 0 : 0xAB)) ++wrong;
      }
      EXPECT_EQ(wrong, 0u);
    }
  }
}

// Strips taken by free workers: every row once, in strips of the given height
// (the last one shorter), with more workers than strips and with none asked;
// a strip body that returns false ends its worker, the others go on.
TEST(RowStrips, EveryRowOnceInStripsAndAStopEndsItsWorker) {
  struct Case {
    int workers, rows, stripRows;
  };
  ThreadPool pool(4);
  for (const Case& c : {Case{4, 100, 8}, Case{16, 5, 2}, Case{0, 33, 32}, Case{3, 0, 8},
                        Case{4, 7, 0}}) {
    SCOPED_TRACE(testing::Message() << c.workers << " workers, " << c.rows << " rows, strips of "
                                    << c.stripRows);
    std::vector<std::atomic<int>> seen(static_cast<size_t>(c.rows));
    std::atomic<int> badStrips{0};
    const int h = std::max(c.stripRows, 1);
    cor::runRowStripsOnPool(pool, c.workers, c.rows, c.stripRows, [&](int first, int end) {
      if (first % h != 0 || end != std::min(first + h, c.rows)) ++badStrips;
      for (int i = first; i < end; ++i) ++seen[static_cast<size_t>(i)];
      return true;
    });
    EXPECT_EQ(badStrips.load(), 0);
    for (int i = 0; i < c.rows; ++i) EXPECT_EQ(seen[static_cast<size_t>(i)].load(), 1) << i;
  }
  // One worker that stops at its first strip takes no further strip.
  std::atomic<int> strips{0};
  cor::runRowStripsOnPool(pool, 1, 64, 8, [&](int, int) {
    ++strips;
    return false;
  });
  EXPECT_EQ(strips.load(), 1);
}

TEST(ParallelTransformMapRows, MovesEachLensIntoItsHalf) {
  // Five rows: rows 0 and 1 are the first lens, the middle row 2 and later the
  // second.
  cv::Mat map(5, 4, CV_32FC2);
  const cv::Vec2f entries[4] = {{0, 0}, {-1, -1}, {0, 0.7f}, {1, 0}};
  for (int r = 0; r < map.rows; ++r)
    for (int c = 0; c < map.cols; ++c) map.at<cv::Vec2f>(r, c) = entries[c];
  cor::parallelTransformMapRows(map, 4);
  for (int r = 0; r < map.rows; ++r) {
    const float off = r < 2 ? 0.0f : 0.5f;
    EXPECT_EQ(map.at<cv::Vec2f>(r, 0), cv::Vec2f(0, 0)) << r;
    EXPECT_EQ(map.at<cv::Vec2f>(r, 1), cv::Vec2f(-1, -1)) << r;
    EXPECT_EQ(map.at<cv::Vec2f>(r, 2), cv::Vec2f(off, 0.7f)) << r;
    EXPECT_EQ(map.at<cv::Vec2f>(r, 3), cv::Vec2f(0.5f + off, 0)) << r;
  }
}

TEST(ParallelTransformMapRows, EmptyMapsAndBandCountsBelowOne) {
  cv::Mat empty(0, 3, CV_32FC2);
  cor::parallelTransformMapRows(empty, 4);
  cv::Mat map(10, 3, CV_32FC2, cv::Scalar(0.5, 0.25));
  cor::parallelTransformMapRows(map, 0);
  for (int r = 0; r < 10; ++r) EXPECT_EQ(map.at<cv::Vec2f>(r, 1)[0], r < 5 ? 0.25f : 0.75f) << r;
}

}  // namespace
