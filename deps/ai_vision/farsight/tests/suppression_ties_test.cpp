// The panorama detector's soft suppression between detections of equal
// score: the first in the list is taken first and keeps its score, the later
// one decays (boxes that overlap with IoU 0.5, told apart by their position).
#include <gtest/gtest.h>

#include <cmath>

#include "bva/farsight/spherical_detector.h"
#include "scripted_detectors.h"

namespace {

constexpr int W = 1920, H = 960;

bva::ObjectDetection At(double x, float score) {
  bva::ObjectDetection d;
  d.class_id = 0;
  d.label = "person";
  d.score = score;
  d.box = bva::Box{x, 300, 100, 100};
  return d;
}

TEST(SuppressionTies, TheFirstOfEqualScoresWins) {
  auto detector = std::make_shared<bva::SphericalDetector>(std::make_shared<bva::testing::ProgrammedDetector>(), W, H,
                                                           bva::SphericalDetectorConfig{false, 0.0, 10.0});
  // IoU 0.5: 100 x 100 boxes sharing two thirds of their width.
  const double shift = 100.0 / 3.0;
  const float decayed = float(0.9 * std::exp(-0.25 * 10.0));
  struct Case {
    const char* what;
    std::vector<double> xs;
    std::vector<float> scores;
    std::vector<float> expected;  // in list order
  };
  const Case cases[] = {
      {"two of equal score", {200, 200 + shift}, {0.9f, 0.9f}, {0.9f, decayed}},
      {"the same two listed the other way", {200 + shift, 200}, {0.9f, 0.9f}, {0.9f, decayed}},
      {"a higher score first", {200, 200 + shift}, {0.95f, 0.9f}, {0.95f, decayed}},
      {"a higher score second", {200, 200 + shift}, {0.9f, 0.95f}, {float(0.9 * std::exp(-2.5)), 0.95f}},
      {"equal scores with one apart between them", {200, 900, 200 + shift}, {0.9f, 0.9f, 0.9f},
       {0.9f, 0.9f, decayed}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<bva::ObjectDetection> list;
    for (size_t i = 0; i < c.xs.size(); ++i) list.push_back(At(c.xs[i], c.scores[i]));
    detector->SuppressOverlaps(list);
    ASSERT_EQ(list.size(), c.expected.size());
    for (size_t i = 0; i < list.size(); ++i) {
      EXPECT_NEAR(list[i].box.x, c.xs[i], 1e-9) << i;
      EXPECT_NEAR(list[i].score, c.expected[i], 1e-4) << i;
    }
  }
}

}  // namespace
