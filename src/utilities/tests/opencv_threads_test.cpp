// OpenCV's loops under the program's back end: a thread's bound holds the
// threads its loops run on, every stripe runs once, the results are the
// unbounded road's, and a failing loop reaches its caller and leaves the
// pool usable.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "utilities/opencv_threads.h"

namespace atelier::util {
namespace {

class OpenCvThreads : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { installOpenCvThreads(); }
};

// Runs a loop of `n` indices; gives each index's run count, the threads and
// the thread counts its bodies saw.
void RunLoop(int n, std::vector<int>& counts, std::set<std::thread::id>& threads, std::set<int>* seen = nullptr) {
  std::vector<std::atomic<int>> runs(static_cast<size_t>(n));
  std::mutex mutex;
  cv::parallel_for_(cv::Range(0, n), [&](const cv::Range& r) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      threads.insert(std::this_thread::get_id());
      if (seen) seen->insert(cv::getNumThreads());
    }
    for (int i = r.start; i < r.end; ++i) runs[static_cast<size_t>(i)]++;
    // Long enough that the pool's workers wake and take part.
    volatile double x = 0;
    for (int k = 0; k < 20000 * (r.end - r.start); ++k) x = x + k;
  });
  counts.clear();
  for (auto& c : runs) counts.push_back(c.load());
}

TEST_F(OpenCvThreads, ABoundHoldsTheThreadsOfItsThreadsLoops) {
  const int machine = cv::getNumThreads();
  for (const int bound : {1, 2, 3}) {
    SCOPED_TRACE(bound);
    std::vector<int> counts;
    std::set<std::thread::id> threads;
    std::set<int> seen;
    {
      const OpenCvThreadBound scope(bound);
      EXPECT_EQ(cv::getNumThreads(), bound);
      RunLoop(997, counts, threads, &seen);
    }
    EXPECT_EQ(counts, std::vector<int>(997, 1));
    // Bodies that cut their work by the thread count see the caller's.
    EXPECT_EQ(seen, std::set<int>{bound});
    EXPECT_LE(threads.size(), static_cast<size_t>(bound));
    if (bound == 1) {
      EXPECT_EQ(*threads.begin(), std::this_thread::get_id());
    }
    EXPECT_EQ(cv::getNumThreads(), machine);
  }
  // Another thread's loops are not bound by this one's.
  const OpenCvThreadBound scope(2);
  int elsewhere = 0;
  std::thread([&] { elsewhere = cv::getNumThreads(); }).join();
  EXPECT_EQ(elsewhere, machine);
  std::vector<int> counts;
  std::set<std::thread::id> threads;
  RunLoop(50, counts, threads);
  EXPECT_EQ(counts, std::vector<int>(50, 1));
}

TEST_F(OpenCvThreads, BoundLoopsGiveTheUnboundBytes) {
  cv::Mat image(1080, 1920, CV_8UC3);
  cv::randu(image, cv::Scalar::all(0), cv::Scalar::all(255));
  const auto work = [&] {
    cv::Mat blurred, small;
    cv::GaussianBlur(image, blurred, cv::Size(7, 7), 2.0);
    cv::resize(blurred, small, cv::Size(641, 333), 0, 0, cv::INTER_AREA);
    return small;
  };
  const cv::Mat free = work();
  for (const int bound : {1, 4}) {
    const OpenCvThreadBound scope(bound);
    const cv::Mat bounded = work();
    EXPECT_EQ(cv::norm(free, bounded, cv::NORM_INF), 0.0) << bound;
  }
}

TEST_F(OpenCvThreads, AFailingBoundLoopReachesItsCallerAndThePoolGoesOn) {
  const OpenCvThreadBound scope(3);
  EXPECT_THROW(cv::parallel_for_(cv::Range(0, 64),
                                 [](const cv::Range& r) {
                                   if (r.start <= 40 && 40 < r.end) throw std::runtime_error("stripe 40");
                                 }),
               std::exception);
  std::vector<int> counts;
  std::set<std::thread::id> threads;
  RunLoop(300, counts, threads);
  EXPECT_EQ(counts, std::vector<int>(300, 1));
}

}  // namespace
}  // namespace atelier::util
