// Panorama detectors: the assignment solver against brute force, the soft
// suppression, the view filtering and the multi-view merging, on detectors
// that answer programmed lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>

#include <opencv2/core/utils/logger.hpp>

#include "bva/farsight/spherical_detector.h"
#include "scripted_detectors.h"

namespace {

constexpr int W = 1920, H = 960;

class QuietLog {
 public:
  QuietLog() : saved_(cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_SILENT)) {}
  ~QuietLog() { cv::utils::logging::setLogLevel(saved_); }

 private:
  cv::utils::logging::LogLevel saved_;
};

// The overlap width of two 100 x 100 boxes at the same height whose IoU is iou.
double OverlapFor(double iou) { return iou * 20000.0 / (1.0 + iou) / 100.0; }

bva::ObjectDetection Detection(bva::Box box, float score, const char* label = "person") {
  bva::ObjectDetection d;
  d.class_id = std::string(label) == "person" ? 0 : 1;
  d.label = label;
  d.score = score;
  d.box = box;
  return d;
}

TEST(SolveAssignment, EqualsBruteForce) {
  cv::RNG rng(17);
  for (int n = 1; n <= 8; n++) {
    for (int round = 0; round < 6; round++) {
      std::vector<std::vector<double>> cost(static_cast<size_t>(n), std::vector<double>(static_cast<size_t>(n)));
      for (auto& row : cost) {
        for (double& v : row) v = round % 2 ? double(rng.uniform(0, 4)) : rng.uniform(0.0, 1.0);  // ties in odd rounds
      }
      std::vector<int> rows, cols;
      const double total = bva::SolveAssignment(cost, rows, cols);
      std::vector<int> p(static_cast<size_t>(n));
      std::iota(p.begin(), p.end(), 0);
      double best = 1e18;
      do {
        double s = 0;
        for (int i = 0; i < n; i++) s += cost[size_t(i)][size_t(p[size_t(i)])];
        best = std::min(best, s);
      } while (std::next_permutation(p.begin(), p.end()));
      EXPECT_NEAR(total, best, 1e-9) << n;
      for (int i = 0; i < n; i++) EXPECT_EQ(cols[size_t(rows[size_t(i)])], i);
    }
  }
  std::vector<int> rows, cols;
  EXPECT_DOUBLE_EQ(bva::SolveAssignment({{0.5, 0.5}, {0.5, 0.5}}, rows, cols), 1.0);
  EXPECT_EQ(rows, (std::vector<int>{0, 1}));
  EXPECT_DOUBLE_EQ(bva::SolveAssignment({{1, 2}, {2, 4}}, rows, cols), 4.0);
  EXPECT_EQ(rows, (std::vector<int>{1, 0}));
  EXPECT_EQ(cols, (std::vector<int>{1, 0}));
}

std::shared_ptr<bva::SphericalDetector> Spherical(std::shared_ptr<bva::testing::ProgrammedDetector> inner) {
  return std::make_shared<bva::SphericalDetector>(inner, W, H, bva::SphericalDetectorConfig{false, 0.2, 10.0});
}

TEST(SphericalDetector, SoftSuppressionAcrossTheSeam) {
  auto detector = Spherical(std::make_shared<bva::testing::ProgrammedDetector>());
  struct Case {
    const char* name;
    bva::Box a, b;
    float scoreB;
    bool kept;
    float expected;
  };
  // IoU 0.5: 100 x 100 boxes sharing two thirds of their width.
  const double shift = 100.0 / 3.0;
  const Case cases[] = {
      {"duplicate", {200, 300, 100, 100}, {200 + shift, 300, 100, 100}, 0.9f, false, 0},
      {"duplicate across the seam", {-30, 300, 100, 100}, {W - 30 + shift, 300, 100, 100}, 0.9f, false, 0},
      {"apart", {200, 300, 100, 100}, {600, 300, 100, 100}, 0.9f, true, 0.9f},
      // Up to an IoU of 0.01 nothing decays; just above, a little.
      {"overlap 0.0099", {200, 300, 100, 100}, {300 - OverlapFor(0.0099), 300, 100, 100}, 0.9f, true, 0.9f},
      {"overlap 0.0102", {200, 300, 100, 100}, {300 - OverlapFor(0.0102), 300, 100, 100}, 0.9f, true,
       float(0.9 * std::exp(-0.0102 * 0.0102 * 10))},
  };
  for (const Case& c : cases) {
    std::vector<bva::ObjectDetection> list{Detection(c.a, 0.95f), Detection(c.b, c.scoreB)};
    const double overlap = 1.0 - detector->ruler.IoUDistance(c.a, c.b);
    detector->SuppressOverlaps(list);
    ASSERT_FALSE(list.empty()) << c.name;
    EXPECT_FLOAT_EQ(list[0].score, 0.95f) << c.name;
    EXPECT_EQ(list.size(), c.kept ? 2u : 1u) << c.name << " overlap " << overlap;
    if (c.kept) { EXPECT_FLOAT_EQ(list[1].score, c.expected) << c.name; }
  }
  // The decay itself: exp(-0.5^2 x 10) of the score.
  auto low = Spherical(std::make_shared<bva::testing::ProgrammedDetector>());
  low->config.score_threshold = 0.0;
  std::vector<bva::ObjectDetection> list{Detection({200, 300, 100, 100}, 0.95f),
                                         Detection({200 + shift, 300, 100, 100}, 0.9f)};
  low->SuppressOverlaps(list);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_NEAR(list[1].score, 0.9 * std::exp(-2.5), 1e-3);
  // Single detections against the threshold; score 0 is never chosen.
  std::vector<bva::ObjectDetection> single{Detection({0, 0, 10, 10}, 0.15f)};
  detector->SuppressOverlaps(single);
  EXPECT_TRUE(single.empty());
  single = {Detection({0, 0, 10, 10}, 0.25f)};
  detector->SuppressOverlaps(single);
  ASSERT_EQ(single.size(), 1u);
  EXPECT_FLOAT_EQ(single[0].score, 0.25f);
}

TEST(SphericalDetector, ViewFilteringAndFailures) {
  auto inner = std::make_shared<bva::testing::ProgrammedDetector>();
  auto detector = Spherical(inner);
  const cv::Mat panorama(H, W, CV_8UC3, cv::Scalar::all(80));
  // View 0: a sliver at the left border and a car; view 1: a person.
  inner->Push({Detection({0, 100, 3, 60}, 0.9f), Detection({180, 180, 50, 50}, 0.9f, "car")});
  inner->Push({Detection({180, 180, 50, 50}, 0.8f)});
  inner->Push({});
  inner->Push({});
  detector->target_classes = {"person"};
  std::vector<bva::ObjectDetection> out{Detection({1, 1, 1, 1}, 1.0f)};
  EXPECT_EQ(detector->Detect(panorama, out, true), 0);
  ASSERT_EQ(out.size(), 1u);  // the old content replaced; sliver and car gone
  EXPECT_EQ(out[0].label, "person");
  ASSERT_EQ(detector->view_detections.size(), 4u);
  EXPECT_EQ(detector->view_detections[0].size(), 2u);  // the sliver is still listed
  EXPECT_TRUE(detector->debug_image.empty());
  // An empty class list keeps every class.
  detector->target_classes.clear();
  inner->Push({Detection({180, 180, 50, 50}, 0.9f, "car")});
  inner->Push({});
  inner->Push({});
  inner->Push({});
  EXPECT_EQ(detector->Detect(panorama, out, true), 0);
  EXPECT_EQ(out.size(), 1u);
  // A failing inner detector: its code, an empty list, no further views.
  const int before = inner->Calls();
  inner->Push({Detection({180, 180, 50, 50}, 0.9f)});
  inner->Push({}, 25);
  EXPECT_EQ(detector->Detect(panorama, out, true), 25);
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(inner->Calls(), before + 2);
  // The debug picture when asked for.
  detector->config.draw_debug = true;
  inner->Push({Detection({180, 180, 50, 50}, 0.9f)});
  EXPECT_EQ(detector->Detect(panorama, out, true), 0);
  EXPECT_FALSE(detector->debug_image.empty());
}

// A box of side `side` in view k centred where the direction (lon, lat) shows.
bva::Box InView(const bva::PanoViewProjection& p, size_t k, double lon, double lat, double side) {
  const int u = int(std::lround(lon / (2 * CV_PI) * W)) % W, v = int(std::lround((CV_PI / 2 - lat) / CV_PI * H));
  const cv::Vec2f at = p.PanoramaToViewMap(k).at<cv::Vec2f>(v, (u + W) % W);
  return {at[0] - side / 2, at[1] - side / 2, side, side};
}

TEST(MultiViewDetector, PartnersInNeighbouringViews) {
  const QuietLog quiet;
  auto inner = std::make_shared<bva::testing::ProgrammedDetector>();
  auto detector = std::make_shared<bva::MultiViewDetector>(inner, W, H, bva::SphericalDetectorConfig{false, 0.2, 10.0});
  const bva::PanoViewProjection& p = *detector->projection;
  const cv::Mat panorama(H, W, CV_8UC3, cv::Scalar::all(80));
  const double deg = CV_PI / 180;
  auto run = [&](std::vector<std::vector<bva::ObjectDetection>> views) {
    for (auto& v : views) inner->Push(v);
    std::vector<bva::ObjectDetection> out;
    EXPECT_EQ(detector->Detect(panorama, out, true), 0);
    return out;
  };
  // 5 degrees apart at 45 degrees, in views 0 and 1: one, the higher score.
  auto one = run({{Detection(InView(p, 0, 43 * deg, 0, 40), 0.7f)}, {Detection(InView(p, 1, 48 * deg, 0, 40), 0.9f)}, {}, {}});
  ASSERT_EQ(one.size(), 1u);
  EXPECT_FLOAT_EQ(one[0].score, 0.9f);
  // 30 degrees apart: two (both well inside their views).
  auto two = run({{Detection(InView(p, 0, 30 * deg, 0, 40), 0.7f)}, {Detection(InView(p, 1, 60 * deg, 0, 40), 0.9f)}, {}, {}});
  EXPECT_EQ(two.size(), 2u);
  // A chain over three views: one.
  auto chain = run({{Detection(InView(p, 0, 88 * deg, 5 * deg, 30), 0.6f)},
                    {Detection(InView(p, 1, 90 * deg, 5 * deg, 30), 0.95f)},
                    {Detection(InView(p, 2, 92 * deg, 5 * deg, 30), 0.7f)},
                    {}});
  ASSERT_EQ(chain.size(), 1u);
  EXPECT_FLOAT_EQ(chain[0].score, 0.95f);
  // An unmatched detection in a view corner is dropped, even alone.
  auto corner = run({{Detection({2, 2, 30, 30}, 0.9f)}, {}, {}, {}});
  EXPECT_TRUE(corner.empty());
  auto none = run({{}, {}, {}, {}});
  EXPECT_TRUE(none.empty());
}

}  // namespace
