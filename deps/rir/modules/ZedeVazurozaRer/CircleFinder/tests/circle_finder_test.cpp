// The lens circle finder end to end: drawn dual-disc frames through the two
// workers, the application's two regions, and the queue and result rules.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include <opencv2/imgproc.hpp>

#include "CircleFinder/CircleFinderImpl.h"

using cor::CircleFinderImpl;

namespace {

struct Disc {
  float cx, cy, r;
};

// Bright discs with vignetting (darker toward the rim) on a dark ground,
// anti-aliased rim and seeded noise.
cv::Mat drawDiscs(int width, int height, const std::vector<Disc>& discs, unsigned seed) {
  cv::Mat img(height, width, CV_8UC1);
  std::mt19937 gen(seed);
  std::normal_distribution<float> noise(0.f, 3.f);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      float v = 18.f;
      for (const auto& d : discs) {
        const float dist = std::hypot(x - d.cx, y - d.cy);
        const float cover = std::clamp(d.r - dist + 0.5f, 0.f, 1.f);
        const float q = std::min(dist / d.r, 1.f);
        const float inside = 215.f - 85.f * q * q;
        v = v + (inside - v) * cover;
      }
      img.at<uint8_t>(y, x) = cv::saturate_cast<uint8_t>(v + noise(gen));
    }
  return img;
}

struct Found {
  std::vector<float> x, y, r;
};

Found runFinder(const cv::Mat& frame, int lensType, int option = 0, bool strict = true,
                const std::vector<float>* radiusRange = nullptr) {
  CircleFinderImpl finder;
  finder.setOption(option);
  finder.setImageInfo(frame.cols, frame.rows, lensType, 4);
  if (radiusRange) finder.setRadiusRange((*radiusRange)[0], (*radiusRange)[1]);
  finder.setStrict(strict);
  finder.addRegion(0.f, 0.f, 0.5f, 1.f);
  finder.addRegion(0.5f, 0.f, 0.5f, 1.f);
  finder.setImage(frame);
  Found f;
  EXPECT_EQ(finder.getResult(f.x, f.y, f.r), 0);
  return f;
}

// The tolerance of the search: 1.5 pixels of the 400-pixel working window.
float windowTolerance(const cv::Mat& frame) {
  return 1.5f * static_cast<float>(std::max(frame.cols / 2, frame.rows)) / 400.f;
}

struct GroupCase {
  const char* name;
  int lensType;
  float radiusOfHeight;  // disc radius as a fraction of the frame height
};

class CircleFinderGroups : public ::testing::TestWithParam<GroupCase> {};

TEST_P(CircleFinderGroups, FindsEachDiscReproducibly) {
  const GroupCase k = GetParam();
  const int W = 1600, H = 800;
  const float r = k.radiusOfHeight * H;
  const std::vector<Disc> truth{{398.5f, 403.f, r}, {1203.f, 397.5f, r}};
  cv::Mat frame = drawDiscs(W, H, truth, 11);
  const float tol = windowTolerance(frame);

  Found a = runFinder(frame, k.lensType);
  ASSERT_EQ(a.x.size(), 2u);
  for (int i = 0; i < 2; ++i) {
    EXPECT_NEAR(a.x[i], truth[i].cx, tol) << k.name << " lens " << i;
    EXPECT_NEAR(a.y[i], truth[i].cy, tol) << k.name << " lens " << i;
    EXPECT_NEAR(a.r[i], truth[i].r, tol) << k.name << " lens " << i;
  }
  Found b = runFinder(frame, k.lensType);
  EXPECT_EQ(a.x, b.x);
  EXPECT_EQ(a.y, b.y);
  EXPECT_EQ(a.r, b.r);

  // The fixture is sound: OpenCV's Hough transform finds the same discs.
  for (int i = 0; i < 2; ++i) {
    cv::Mat region = frame(cv::Rect(i * W / 2, 0, W / 2, H)), blurred;
    cv::GaussianBlur(region, blurred, {5, 5}, 1.5);
    std::vector<cv::Vec3f> circles;
    cv::HoughCircles(blurred, circles, cv::HOUGH_GRADIENT, 1, 1000, 80, 30,
                     static_cast<int>(r * 0.9f), static_cast<int>(r * 1.1f));
    ASSERT_FALSE(circles.empty()) << k.name;
    EXPECT_NEAR(circles[0][0] + i * W / 2, truth[i].cx, tol) << k.name;
    EXPECT_NEAR(circles[0][1], truth[i].cy, tol) << k.name;
  }
}

INSTANTIATE_TEST_SUITE_P(
    LensTypeGroups, CircleFinderGroups,
    ::testing::Values(GroupCase{"DirectionFilter", 2, 0.49f}, GroupCase{"Run10", 15, 0.44f},
                      GroupCase{"Run14", 28, 0.40f}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CircleFinder, OptionOneReportsFrameCoordinates) {
  // Lens circles centred on the frame's top edge: only their lower halves are
  // in the frame, so the search runs inside a black canvas of twice the height.
  const int W = 1600, H = 800;
  const std::vector<Disc> truth{{400.f, 0.f, 0.6f * H}, {1200.f, 0.f, 0.6f * H}};
  cv::Mat frame = drawDiscs(W, H, truth, 5);
  const std::vector<float> range{0.3f * H, 0.3f * H};
  Found f = runFinder(frame, 15, 1, false, &range);
  ASSERT_EQ(f.y.size(), 2u);
  const float tol = 1.5f * static_cast<float>(2 * H) / 400.f;
  for (int i = 0; i < 2; ++i) {
    EXPECT_NEAR(f.x[i], truth[i].cx, tol) << i;
    EXPECT_NEAR(f.y[i], 0.f, tol) << i;
    EXPECT_NEAR(f.r[i], truth[i].r, 2 * tol) << i;
  }
}

TEST(CircleFinder, FlatWindowAndFewEdgesGiveRadiusZeroAtTheCorner) {
  cv::Mat flat(400, 800, CV_8UC1, cv::Scalar(90));
  Found f = runFinder(flat, 2);
  ASSERT_EQ(f.r.size(), 2u);
  EXPECT_EQ(f.r[0], 0);
  EXPECT_EQ(f.r[1], 0);
  EXPECT_EQ(f.x[1], 400);  // the second window's top-left corner
  EXPECT_EQ(f.y[1], 0);
}

TEST(CircleFinder, UnreadablePathLogsAndAddsNothing) {
  CircleFinderImpl finder;
  finder.addRegion(0.f, 0.f, 0.5f, 1.f);
  testing::internal::CaptureStderr();
  finder.addImagePath("/nonexistent/frame.png");
  std::vector<float> x, y, r;
  EXPECT_EQ(finder.getResult(x, y, r), 0);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("read /nonexistent/frame.png error"), std::string::npos) << err;
  EXPECT_EQ(r, std::vector<float>{0.f});
}

TEST(CircleFinder, IgnoredInputsAndEmptyResults) {
  {
    CircleFinderImpl finder;  // no regions: empty lists
    finder.setImage(cv::Mat(100, 200, CV_8UC1, cv::Scalar(50)));
    std::vector<float> x{1}, y{1}, r{1};
    EXPECT_EQ(finder.getResult(x, y, r), 0);
    EXPECT_TRUE(x.empty() && y.empty() && r.empty());
  }
  const int W = 800, H = 400;
  cv::Mat frame = drawDiscs(W, H, {{200.f, 200.f, 196.f}, {600.f, 200.f, 196.f}}, 3);
  CircleFinderImpl finder;
  finder.setImageInfo(W, H, 2, 4);
  finder.addRegion(0.f, 0.f, 0.5f, 1.f);
  finder.addRegion(0.5f, 0.f, 0.5f, 1.f);
  // A two-channel image and format 6 are ignored: nothing is searched.
  finder.setImage(cv::Mat(H, W, CV_8UC2, cv::Scalar(100, 100)));
  std::vector<uint8_t> packed(size_t(W) * H * 3, 100);
  finder.setImageData(packed.data(), W, H, 6);
  std::vector<float> x, y, r;
  ASSERT_EQ(finder.getResult(x, y, r), 0);
  EXPECT_EQ(r, (std::vector<float>{0.f, 0.f}));

  // Packed BGR data of a real frame is found; a second result without new
  // frames gives zeros.
  cv::Mat bgr;
  cv::cvtColor(frame, bgr, cv::COLOR_GRAY2BGR);
  finder.setImageData(bgr.data, W, H, 3);
  testing::internal::CaptureStdout();
  ASSERT_EQ(finder.getResult(x, y, r), 0);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NEAR(r[0], 196.f, 2.f);
  EXPECT_NEAR(x[1], 600.f, 2.f);
  size_t lines = 0;
  for (size_t p = out.find("best circle:("); p != std::string::npos; p = out.find("best circle:(", p + 1))
    ++lines;
  EXPECT_EQ(lines, 2u);
  ASSERT_EQ(finder.getResult(x, y, r), 0);
  EXPECT_EQ(x, (std::vector<float>{0.f, 0.f}));
  EXPECT_EQ(r, (std::vector<float>{0.f, 0.f}));
}

TEST(CircleFinder, DestroyingFinishesQueuedFrames) {
  cv::Mat frame = drawDiscs(800, 400, {{200.f, 200.f, 196.f}, {600.f, 200.f, 196.f}}, 4);
  testing::internal::CaptureStdout();
  {
    CircleFinderImpl finder;
    finder.setImageInfo(800, 400, 2, 4);
    finder.addRegion(0.f, 0.f, 0.5f, 1.f);
    finder.addRegion(0.5f, 0.f, 0.5f, 1.f);
    for (int i = 0; i < 3; ++i) finder.setImage(frame);
  }
  const std::string out = testing::internal::GetCapturedStdout();
  size_t lines = 0;
  for (size_t p = out.find("circle:("); p != std::string::npos; p = out.find("circle:(", p + 1))
    ++lines;
  EXPECT_EQ(lines, 6u);  // three frames, two regions each
}

TEST(CircleFinder, SeveralFramesPickTheMostFrequentValues) {
  cv::Mat a = drawDiscs(800, 400, {{200.f, 200.f, 196.f}, {600.f, 200.f, 196.f}}, 21);
  CircleFinderImpl finder;
  finder.setImageInfo(800, 400, 2, 4);
  finder.addRegion(0.f, 0.f, 0.5f, 1.f);
  finder.addRegion(0.5f, 0.f, 0.5f, 1.f);
  for (int i = 0; i < 4; ++i) finder.setImage(a);  // identical frames agree exactly
  std::vector<float> x, y, r;
  ASSERT_EQ(finder.getResult(x, y, r), 0);
  ASSERT_EQ(x.size(), 2u);
  EXPECT_NEAR(x[0], 200.f, 2.f);
  EXPECT_NEAR(r[1], 196.f, 2.f);
}

}  // namespace
