// The tracker's per-frame update against OpenCV's CSRT tracker (a
// correlation-filter tracker with HOG and colour features) on the same
// 640 x 320 synthetic clip and start box, with the same cv::setNumThreads(N).
// Each tracker is started on frame 0 and updated on the remaining frames;
// five rounds, interleaved, the median of each printed with the ratio.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <opencv2/core/utility.hpp>
#include <opencv2/tracking.hpp>

#include "bva/staple/staple_tracker.h"
#include "staple_scene.h"

namespace {

using Clock = std::chrono::steady_clock;

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int threads = argc > 1 ? std::atoi(argv[1]) : cv::getNumberOfCPUs();
  cv::setNumThreads(threads);
  staple_test::Scene scene;
  scene.frames = 120;
  const cv::Mat bg = scene.background(), tex = scene.texture();
  std::vector<cv::Mat> frames;
  for (int i = 0; i < scene.frames; i++) frames.push_back(scene.render(i, bg, tex));
  const cv::Rect2d start = scene.box(0);
  std::vector<double> ours, csrt;
  double ourError = 0, csrtError = 0;
  for (int round = 0; round < 6; round++) {
    {
      bva::StapleTracker tracker;
      cv::Rect2d box = start;
      tracker.Init(frames[0], box);
      const auto t0 = Clock::now();
      for (int i = 1; i < scene.frames; i++) tracker.Update(frames[size_t(i)], box);
      const double s = std::chrono::duration<double>(Clock::now() - t0).count();
      if (round > 0) ours.push_back((scene.frames - 1) / s);  // round 0 warms up
      ourError = staple_test::CentreError(box, scene.box(scene.frames - 1));
    }
    {
      cv::Ptr<cv::TrackerCSRT> tracker = cv::TrackerCSRT::create();
      cv::Rect box(start);
      tracker->init(frames[0], box);
      const auto t0 = Clock::now();
      for (int i = 1; i < scene.frames; i++) tracker->update(frames[size_t(i)], box);
      const double s = std::chrono::duration<double>(Clock::now() - t0).count();
      if (round > 0) csrt.push_back((scene.frames - 1) / s);
      csrtError = staple_test::CentreError(box, scene.box(scene.frames - 1));
    }
  }
  const double a = Median(ours), b = Median(csrt);
  std::printf("threads (cv::setNumThreads): %d, clip 640 x 320, %d frames, start box %.0f x %.0f\n", threads,
              scene.frames, start.width, start.height);
  std::printf("StapleTracker::Update   %8.1f frames/s (last-frame centre error %.1f px)\n", a, ourError);
  std::printf("cv::TrackerCSRT::update %8.1f frames/s (last-frame centre error %.1f px)\n", b, csrtError);
  std::printf("ratio ours / CSRT: %.2f (goal: at least 1)\n", a / b);
  return 0;
}
