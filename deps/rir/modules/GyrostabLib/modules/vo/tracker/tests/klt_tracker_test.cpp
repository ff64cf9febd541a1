// KLT tracker: sub-pixel tracking of a shifted texture, the two rejection
// tests on constructed point sets, and the grid detection.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include <opencv2/imgproc.hpp>

#include "gyrostab/vo/klt_tracker.h"

namespace cor {
namespace {

// A blurred checkerboard of random contrast: every junction a well-separated
// saddle, smooth enough for accurate interpolation.
cv::Mat Texture(cv::Size size, unsigned seed, int block = 16) {
  // cv::randu draws from OpenCV's default generator, so that one has to be seeded for a repeatable
  // image.
  cv::setRNGSeed(static_cast<int>(seed));
  // The extra row and column make the enlarged board cover sizes that are not a multiple of the
  // block; the surplus is cropped below.
  cv::Mat small(size.height / block + 1, size.width / block + 1, CV_8U);
  cv::randu(small, 0, 100);
  for (int r = 0; r < small.rows; ++r)
    for (int c = 0; c < small.cols; ++c)
      if ((r + c) % 2) small.at<uchar>(r, c) += 155;
  cv::Mat img;
  cv::resize(small, img, cv::Size(small.cols * block, small.rows * block), 0, 0, cv::INTER_NEAREST);
  img = img(cv::Rect(cv::Point(), size)).clone();
  cv::GaussianBlur(img, img, cv::Size(0, 0), 1.5);
  return img;
}

// Moves the image content by +shift. warpAffine takes the matrix as source to destination by
// default, so a point at p is found at p + shift in the result.
cv::Mat Shifted(const cv::Mat& img, cv::Point2f shift) {
  const cv::Matx23d m(1, 0, shift.x, 0, 1, shift.y);
  cv::Mat out;
  cv::warpAffine(img, out, m, img.size(), cv::INTER_CUBIC, cv::BORDER_REFLECT);
  return out;
}

TEST(KltTracker, FollowsASubPixelShift) {
  const cv::Mat a = Texture({320, 240}, 1);
  for (const cv::Point2f shift : {cv::Point2f(1.35f, -0.62f), cv::Point2f(-2.8f, 0.25f)}) {
    SCOPED_TRACE(testing::Message() << "shift " << shift);
    const cv::Mat b = Shifted(a, shift);
    KLTTracker tracker;
    std::vector<cv::Point2f> pts, next;
    ASSERT_TRUE(tracker.detect(a, cv::Mat(), {}, pts, 0));
    // Makes sure the share of kept points below is measured on a useful number.
    ASSERT_GE(pts.size(), 60u);
    std::vector<uint8_t> status;
    std::vector<float> errors;
    tracker.track(a, b, pts, next, status, errors);
    ASSERT_EQ(next.size(), pts.size());
    int checked = 0, kept = 0;
    for (size_t i = 0; i < pts.size(); ++i) {
      // Near the border the shifted image holds reflected pixels that did not move with the
      // texture, so those points are left out.
      if (pts[i].x < 12 || pts[i].y < 12 || pts[i].x > 308 || pts[i].y > 228) continue;
      ++checked;
      if (!status[i]) continue;
      ++kept;
      EXPECT_NEAR(next[i].x - pts[i].x, shift.x, 0.05) << i;
      EXPECT_NEAR(next[i].y - pts[i].y, shift.y, 0.05) << i;
    }
    // Nine in ten must survive, rounded down: 95 checked points need 85.
    EXPECT_GE(kept, checked * 9 / 10);
  }
}

// The outputs are filled beforehand, so the checks can tell "left alone" from "cleared".
TEST(KltTracker, EmptyInputLeavesOutputsAlone) {
  KLTTracker tracker;
  std::vector<cv::Point2f> next = {{1, 2}};
  std::vector<uint8_t> status = {7};
  std::vector<float> errors = {3.f};
  tracker.track(cv::Mat(), cv::Mat(), {}, next, status, errors);
  EXPECT_EQ(next, std::vector<cv::Point2f>({{1, 2}}));
  EXPECT_EQ(status, std::vector<uint8_t>({7}));
  EXPECT_EQ(errors, std::vector<float>({3.f}));
}

TEST(KltTracker, MotionLengthRuns) {
  // Width 640: runs split where sorted lengths jump by more than 21 * sqrt 2.
  const double gap = 21 * std::sqrt(2.0);
  struct Case {
    std::vector<double> lengths;
    std::vector<int> lost;
  };
  std::vector<double> fifteenAndFive(15, 5.0);
  // The five lengths start at about 64.4, two gaps above the fifteen at 5.0, and lie 0.1 apart, so
  // they form one run of their own.
  for (int i = 0; i < 5; ++i) fifteenAndFive.push_back(5.0 + 2 * gap + i * 0.1);
  // Nine points in a run are all lost and ten are kept, which fixes the minimum run length. In the
  // last case the short run is dropped while the long one stays.
  const Case cases[] = {
      {std::vector<double>(9, 4.0), {0, 1, 2, 3, 4, 5, 6, 7, 8}},
      {std::vector<double>(10, 4.0), {}},
      {fifteenAndFive, {15, 16, 17, 18, 19}},
  };
  for (const Case& c : cases) {
    std::vector<cv::Point2f> prev, next;
    for (size_t i = 0; i < c.lengths.size(); ++i) {
      // Each point moves in a different direction, which shows that only the length of the motion
      // counts.
      const double angle = 0.3 * i;
      prev.emplace_back(100.f + i, 50.f);
      next.push_back(prev.back() +
                     cv::Point2f(float(c.lengths[i] * std::cos(angle)), float(c.lengths[i] * std::sin(angle))));
    }
    std::vector<uint8_t> status(prev.size(), 1);
    KLTTracker::rejectByMotionLength(prev, next, 640, status);
    std::vector<int> lost;
    for (size_t i = 0; i < status.size(); ++i)
      if (!status[i]) lost.push_back(static_cast<int>(i));
    EXPECT_EQ(lost, c.lost);
  }
}

// The first two points come back 0.9 and 0.89 px off, so the limit lies between them. The third
// returns exactly but its backward track failed, and the fourth was lost before and must not be
// revived.
TEST(KltTracker, RoundTripRejection) {
  const std::vector<cv::Point2f> prev = {{10, 10}, {20, 20}, {30, 30}, {40, 40}};
  const std::vector<cv::Point2f> back = {{10.9f, 10}, {20, 20.89f}, {30, 30}, {40, 40}};
  const std::vector<uint8_t> backStatus = {1, 1, 0, 1};
  std::vector<uint8_t> status = {1, 1, 1, 0};
  KLTTracker::rejectByRoundTrip(prev, back, backStatus, status);
  EXPECT_EQ(status, std::vector<uint8_t>({0, 1, 0, 0}));
}

TEST(KltTracker, TooFewPointsAreAllLost) {
  const cv::Mat a = Texture({320, 240}, 2);
  const cv::Mat b = Shifted(a, {1.f, 1.f});
  KLTTracker tracker;
  std::vector<cv::Point2f> pts;
  tracker.detect(a, cv::Mat(), {}, pts, 0);
  // Nine points are one fewer than the smallest run that survives, so even correctly tracked
  // points are dropped.
  pts.resize(9);
  std::vector<cv::Point2f> next;
  std::vector<uint8_t> status;
  std::vector<float> errors;
  tracker.track(a, b, pts, next, status, errors);
  EXPECT_EQ(std::count(status.begin(), status.end(), 0), 9);
}

TEST(KltTracker, GridDetectionThinsAnOverfullSelection) {
  const cv::Mat img = Texture({640, 640}, 3);
  KLTTracker tracker;
  std::vector<cv::Point2f> existing;
  // All thirty points lie between 25 and 45 px, inside the first cell. Its target is 4, so it asks
  // for nothing more.
  for (int i = 0; i < 30; ++i) existing.emplace_back(25.f + 4 * (i % 6), 25.f + 4 * (i / 6));
  std::vector<cv::Point2f> fresh;
  ASSERT_TRUE(tracker.detect(img, cv::Mat(), existing, fresh, 0));
  // 124 selected over the fifteen cells that need points, every fifth removed.
  EXPECT_EQ(fresh.size(), 99u);
  EXPECT_EQ(tracker.cellWidth, 160);
  EXPECT_EQ(tracker.cellHeight, 160);
  const std::vector<std::vector<int32_t>> targets = {{4, 8, 8, 4}, {8, 12, 12, 8}, {8, 12, 12, 8}, {4, 8, 8, 4}};
  EXPECT_EQ(tracker.cellTargets, targets);
  // The filled cell ends at 160, and 135 leaves a margin of 25 px to its edge.
  for (const cv::Point2f& p : fresh) EXPECT_FALSE(p.x < 135 && p.y < 135) << p;
}

TEST(KltTracker, MasksAndDetectorChoice) {
  const cv::Mat img = Texture({320, 320}, 4);
  KLTTracker tracker;
  const std::vector<cv::Point2f> existing = {{100, 100}};
  const cv::Mat closed(img.size(), CV_8U, cv::Scalar(0));

  std::vector<cv::Point2f> out = {{1, 1}};
  // With existing points and a mask that admits nothing, detection reports failure and keeps the
  // old output. Without existing points the same mask counts as success with an empty result.
  EXPECT_FALSE(tracker.detect(img, closed, existing, out, 0));
  EXPECT_EQ(out, std::vector<cv::Point2f>({{1, 1}}));

  out.clear();
  EXPECT_TRUE(tracker.detect(img, closed, {}, out, 0));
  EXPECT_TRUE(out.empty());

  // Shi-Tomasi ignores `wanted`: maxCorners bounds it.
  EXPECT_TRUE(tracker.detect(img, cv::Mat(), {}, out, 5));
  EXPECT_GT(out.size(), 5u);
  EXPECT_LE(out.size(), 180u);

  cv::Mat left = closed.clone();
  left(cv::Rect(0, 0, 160, 320)).setTo(255);
  out.clear();
  EXPECT_TRUE(tracker.detect(img, left, existing, out, 0));
  EXPECT_FALSE(out.empty());
  // The mask opens columns 0 to 159; the bound allows 5 px beyond it.
  for (const cv::Point2f& p : out) EXPECT_LT(p.x, 165.f);

  // Existing points and nothing wanted: nothing detected.
  std::vector<cv::Point2f> many(128, cv::Point2f(50, 50));
  out.clear();
  // All 128 points sit in one cell and the others are empty, yet nothing is added: the total
  // already equals the sum of the cell targets.
  EXPECT_TRUE(tracker.detect(img, cv::Mat(), many, out, 0));
  EXPECT_TRUE(out.empty());
}

TEST(KltTracker, OutOfGridWarnings) {
  // 642 is not a multiple of 4: the last two columns and rows lie in no cell.
  const cv::Mat img = Texture({642, 642}, 5);
  KLTTracker tracker;
  // Cells are 642 / 4 = 160 px wide, so 641 gives index 4 and -160 gives -1. The division
  // truncates towards zero, which puts -3 in cell 0 without a warning.
  const std::vector<cv::Point2f> existing = {{641, 10}, {-160, 10}, {-3, 5}, {10, 641}, {10, -170}};
  std::vector<cv::Point2f> out;
  // Capturing has to start before the call, because the warnings go to standard output.
  testing::internal::CaptureStdout();
  tracker.detect(img, cv::Mat(), existing, out, 0);
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_EQ(printed,
            "Warning: writing to binX out of bounds: 4 >= 4\n"
            "Warning: writing to binX out of bounds: -1 >= 4\n"
            "Warning: writing to binY out of bounds: 4 >= 4\n"
            "Warning: writing to binY out of bounds: -1 >= 4\n");
  // The method takes only points, so the cell size comes from the tracker. 159 is the last pixel
  // of cell 0 and 160 the first of cell 1, and the first index runs along x.
  const auto counts = tracker.countCellOccupancy({{-3, 5}, {159, 159}, {160, 0}});
  EXPECT_EQ(counts[0][0], 2);
  EXPECT_EQ(counts[1][0], 1);
}

}  // namespace
}  // namespace cor
