// Frame observations, windows, masks and the optical-flow estimate of the
// direction detector on constructed frames.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>

#include "gyrostab/orientation.h"
#include "gyrostab/vo/auto_direction_detect.h"
#include "gyrostab/vo/translation_direction.h"

namespace cor {
namespace {

// Back-projects every pixel to a fixed vector; fails left of x = 0.
class FixedCamera : public cameras::CameraGeometryBase {
 public:
  explicit FixedCamera(const Eigen::Vector3d& v) : v_(v) {}
  void setParameters(const Eigen::MatrixXd&, bool, bool, bool) override {}
  void getParameters(Eigen::MatrixXd&, bool, bool, bool) const override {}
  // Writes the vector even when it reports failure, so the tests show that addObservation goes by
  // the return value and not by the vector.
  bool backProjectPoint(const Eigen::Ref<const Eigen::VectorXd>& p, Eigen::Vector3d& d) const override {
    d = v_;
    return p[0] >= 0.0;
  }
  bool projectPoint(const Eigen::Vector3d&, Eigen::VectorXd& p) const override {
    p = Eigen::Vector2d::Zero();
    return true;
  }
  void scaleToImageSize(int32_t, int32_t) override {}
  int32_t imageWidth() const override { return 100; }
  int32_t imageHeight() const override { return 100; }

 private:
  Eigen::Vector3d v_;
};

// Enough for tests that fill ids, keypoints and bearings by hand and do not touch the image.
Frame EmptyFrame() { return Frame(cv::Mat(), 0.0); }

TEST(DirectionDetector, AddObservation) {
  Frame f = EmptyFrame();
  // Length 2 on purpose: the stored bearing must come out as the unit vector (0, 0, 1).
  const auto camera = std::make_shared<FixedCamera>(Eigen::Vector3d(0, 0, 2));
  EXPECT_TRUE(AutoDirectionDetect::addObservation(f, {3.5f, 4.f}, 7, camera));
  EXPECT_EQ(f.worldBearings.at(7), Eigen::Vector3d(0, 0, 1));
  EXPECT_EQ(f.keypoints[0].head<2>(), Eigen::Vector2d(3.5, 4.0));
  EXPECT_EQ(f.keypoints[0].z(), -std::numeric_limits<double>::infinity());

  // A half turn about z carries the lens bearing (1, 0, 0) to (-1, 0, 0).
  Frame g = EmptyFrame();
  g.state.attitude = Eigen::Quaterniond(0, 0, 0, 1);
  const auto side = std::make_shared<FixedCamera>(Eigen::Vector3d(1, 0, 0));
  EXPECT_TRUE(AutoDirectionDetect::addObservation(g, {1.f, 1.f}, 3, side));
  EXPECT_TRUE((g.worldBearings.at(3) - Eigen::Vector3d(-1, 0, 0)).norm() < 1e-15);
  // The same id again: a second keypoint, the first bearing kept.
  EXPECT_TRUE(AutoDirectionDetect::addObservation(g, {2.f, 2.f}, 3, camera));
  EXPECT_EQ(g.keypoints.size(), 2u);
  EXPECT_TRUE((g.worldBearings.at(3) - Eigen::Vector3d(-1, 0, 0)).norm() < 1e-15);

  // Failed back-projection and a missing camera record nothing.
  EXPECT_FALSE(AutoDirectionDetect::addObservation(g, {-1.f, 2.f}, 4, camera));
  EXPECT_FALSE(AutoDirectionDetect::addObservation(g, {1.f, 2.f}, 5, nullptr));
  // Two entries for id 3 and none for 4 or 5 show that rejected observations leave the lists
  // unchanged.
  EXPECT_EQ(g.landmarkIds, std::vector<int64_t>({3, 3}));
  EXPECT_EQ(AutoDirectionDetect::featurePoints(g), std::vector<cv::Point2f>({{1.f, 1.f}, {2.f, 2.f}}));
}

// Covers the two treatments of -1: it counts as a common id in commonLandmarkIds but not in
// countCommonLandmarks, which gives 1 here and not 2.
TEST(DirectionDetector, CommonLandmarks) {
  Frame a = EmptyFrame(), b = EmptyFrame();
  a.landmarkIds = {3, 1, 2, 2};
  b.landmarkIds = {2, 5, 2, 1};
  EXPECT_EQ(AutoDirectionDetect::commonLandmarkIds(a, b), std::vector<int64_t>({1, 2, 2}));
  a.landmarkIds = {-1, -1, 4};
  b.landmarkIds = {-1, 4};
  EXPECT_EQ(AutoDirectionDetect::commonLandmarkIds(a, b), std::vector<int64_t>({-1, 4}));
  EXPECT_EQ(AutoDirectionDetect::countCommonLandmarks(a, b), 1);

  a.worldBearings[4] = Eigen::Vector3d(0, 1, 0);
  // Id 9 has no bearing, and the zero vector holds its place.
  EXPECT_EQ(AutoDirectionDetect::gatherWorldBearings(a, {4, 9}),
            std::vector<Eigen::Vector3d>({Eigen::Vector3d(0, 1, 0), Eigen::Vector3d::Zero()}));

  a.keypoints = {{1, 1, 0}, {2, 2, 0}, {3, 3, 0}};
  b.keypoints = {{5, 5, 0}, {6, 6, 0}};
  std::vector<Eigen::Vector3d> ka, kb;
  std::vector<int32_t> ids;
  // Id 4 sits at index 2 in a and index 1 in b, so the expected keypoints are (3, 3, 0) and (6, 6,
  // 0).
  AutoDirectionDetect::commonObservations(a, b, ka, kb, ids);
  EXPECT_EQ(ids, std::vector<int32_t>({4}));
  EXPECT_EQ(ka[0], Eigen::Vector3d(3, 3, 0));
  EXPECT_EQ(kb[0], Eigen::Vector3d(6, 6, 0));
}

TEST(DirectionDetector, PrincipalDirectionAndStateText) {
  const std::vector<double> u = AutoDirectionDetect::principalDirection({{1, 0}, {-2, 0}, {0, 1}});
  ASSERT_EQ(u.size(), 2u);
  // The sign of a singular vector is arbitrary, hence the absolute value.
  EXPECT_NEAR(std::abs(u[0]), 1.0, 1e-12);
  EXPECT_NEAR(u[1], 0.0, 1e-12);
  EXPECT_TRUE(AutoDirectionDetect::principalDirection({}).empty());

  std::ostringstream os;
  os << MotionState();
  // Eigen prints a column vector with one component per line, which explains the line breaks; the
  // default attitude is the identity, written with w first.
  EXPECT_EQ(os.str(), " velocity: 0\n0\n0 postion: 0\n0\n0 attitude: 1 0 0 0\n");
  std::ostringstream ts;
  ts << TimedMotionState{2.5, MotionState()};
  EXPECT_EQ(ts.str(), "2.5 " + os.str());
}

TEST(DirectionDetector, Masks) {
  AutoDirectionDetect d;
  struct Case {
    int width, height, centre, radius;
  };
  // The radii are truncated products: 576 * 0.42 = 241.92 gives 241, and 480 * 0.42 = 201.6 gives
  // 201. The second case shows that the smaller side sets the radius.
  for (const Case& c : {Case{576, 576, 288, 241}, Case{640, 480, 320, 201}}) {
    d.createCircleMask(c.width, c.height);
    ASSERT_EQ(d.baseMask.size(), cv::Size(c.width, c.height));
    EXPECT_EQ(d.baseMask.at<uchar>(c.centre, c.centre), 255);
    // The probes lie 2 pixels inside and 3 pixels outside the radius, which leaves room for the
    // ring's thickness of 2.
    EXPECT_EQ(d.baseMask.at<uchar>(c.centre, c.centre + c.radius - 2), 255);
    EXPECT_EQ(d.baseMask.at<uchar>(c.centre, c.centre + c.radius + 3), 0);
    EXPECT_EQ(d.baseMask.at<uchar>(0, 0), 0);
    EXPECT_EQ(cv::norm(d.firstMask, d.baseMask, cv::NORM_INF), 0.0);
  }

  // At this size the radius is 226, so columns 120 and 420, each 150 from the centre, both start
  // inside the circle. A zero there must come from the later cuts.
  d.createCircleMask(540, 540);
  d.selectLensMask(false);
  EXPECT_EQ(cv::countNonZero(d.secondMask), 0);
  EXPECT_EQ(d.firstMask.at<uchar>(270, 420), 0);    // inside the wedge
  EXPECT_EQ(d.firstMask.at<uchar>(270, 120), 255);  // left of the centre, inside the circle
  // The masks have to be rebuilt here, because the previous selection blanked the second one and
  // selecting a lens does not restore pixels.
  d.createCircleMask(540, 540);
  d.selectLensMask(true);
  EXPECT_EQ(cv::countNonZero(d.firstMask), 0);
  EXPECT_EQ(d.secondMask.at<uchar>(270, 420), 0);

  d.createCircleMask(540, 540);
  cv::Mat out(540, 540, CV_8U, cv::Scalar(0));
  // The value 1 rather than 255 shows that being non-zero is enough to exclude a pixel; the
  // all-zero mask leaves the second lens unchanged.
  out(cv::Rect(0, 0, 270, 540)).setTo(1);
  d.excludeMaskRegions(out, cv::Mat(540, 540, CV_8U, cv::Scalar(0)));
  EXPECT_EQ(d.firstMask.at<uchar>(270, 120), 0);
  EXPECT_EQ(d.secondMask.at<uchar>(270, 120), 255);
}

TEST(DirectionDetector, Windows) {
  AutoDirectionDetect d;
  // Null second frames are pushed too, so both windows must end up equally long. Frames 6 to 9
  // remain after ten pushes.
  for (int i = 0; i < 10; ++i) d.pushFrames(std::make_shared<Frame>(cv::Mat(), i), nullptr);
  EXPECT_EQ(d.firstWindow.size(), 4u);
  EXPECT_EQ(d.secondWindow.size(), 4u);
  EXPECT_EQ(d.firstWindow.front()->timestamp, 6.0);

  d.firstWindow.clear();
  for (int i = 0; i < 40; ++i) d.firstWindow.push_back(std::make_shared<Frame>(cv::Mat(), i));
  // No key frame is marked yet, so all 40 frames have to stay.
  d.trimKeyFrameWindow();
  EXPECT_EQ(d.firstWindow.size(), 40u);
  d.firstWindow[30]->isKeyFrame = true;  // ten frames from the back
  d.trimKeyFrameWindow();
  // The key frame alone would allow trimming to 10, but the minimum of 30 wins.
  EXPECT_EQ(d.firstWindow.size(), 30u);

  EXPECT_TRUE(d.setHeadingFilterNoise(2.0));
  // Setting the noise must not count as a first measurement.
  EXPECT_FALSE(d.headingFilter->initialised);
}

// prev and cur frames of one lens whose pairs turn about z so that each
// bearing moves by `chord` in the x-y plane.
void TurningPairs(Frame& prev, Frame& cur, int n, double chord, int64_t firstId) {
  for (int i = 0; i < n; ++i) {
    // z stays between -0.6 and 0.6, so r is at least 0.8 and the asin below is well defined for
    // the small chords used here.
    const double z = -0.6 + 1.2 * i / n;
    const double r = std::sqrt(1 - z * z);
    const double a = 0.9 * i;
    const Eigen::Vector3d p(r * std::cos(a), r * std::sin(a), z);
    // A turn by this angle moves a point on a circle of radius r by exactly chord. The turn is
    // larger where r is smaller, so the planar displacement is the same for all pairs and their
    // mean equals chord.
    const double turn = 2 * std::asin(chord / (2 * r));
    const Eigen::Vector3d c = Eigen::AngleAxisd(turn, Eigen::Vector3d::UnitZ()) * p;
    prev.landmarkIds.push_back(firstId + i);
    cur.landmarkIds.push_back(firstId + i);
    prev.worldBearings[firstId + i] = p;
    cur.worldBearings[firstId + i] = c;
  }
}

// Runs one pair below the limit and one at it. A chord of 0.02 is a turn of about 1.15 degrees and
// passes the half-degree test, while 0.001 is about 0.06 degrees and does not.
TEST(DirectionDetector, FlowEstimateNeedsSixTurningPairs) {
  for (const int n : {5, 6}) {
    AutoDirectionDetect d;
    d.heading = Eigen::Vector3d(0, 1, 0);
    auto prev = std::make_shared<Frame>(cv::Mat(), 0.0), cur = std::make_shared<Frame>(cv::Mat(), 1.0);
    TurningPairs(*prev, *cur, n, 0.02, 0);
    // A pair that barely turns never counts.
    TurningPairs(*prev, *cur, 3, 0.001, 100);
    const Eigen::Vector3d h = d.estimateDirectionByFlow(prev, nullptr, cur, nullptr);
    if (n == 5) {
      EXPECT_EQ(h, Eigen::Vector3d::Zero());
      // A refused estimate must leave the earlier heading exactly as it was.
      EXPECT_EQ(d.heading, Eigen::Vector3d(0, 1, 0));
    } else {
      EXPECT_NEAR(h.norm(), 1.0, 1e-12);
      EXPECT_EQ(d.heading, h);
    }
  }
}

TEST(DirectionDetector, FlowEstimateBlendsByDisplacement) {
  // Mean displacements 0.02 and 0.01: the heading moves a quarter of the way.
  AutoDirectionDetect d;
  const Eigen::Vector3d heading0 = Eigen::Vector3d(0.2, 1, 0.1).normalized();
  d.heading = heading0;
  auto p1 = std::make_shared<Frame>(cv::Mat(), 0.0), c1 = std::make_shared<Frame>(cv::Mat(), 1.0);
  auto p2 = std::make_shared<Frame>(cv::Mat(), 0.0), c2 = std::make_shared<Frame>(cv::Mat(), 1.0);
  TurningPairs(*p1, *c1, 12, 0.02, 0);
  // Ids start at 0 for this lens too, so the test also covers equal ids in both lenses. A chord of
  // 0.01 turns by about 0.57 degrees, just enough for these pairs to be kept.
  TurningPairs(*p2, *c2, 12, 0.01, 0);
  const Eigen::Vector3d h = d.estimateDirectionByFlow(p1, p2, c1, c2);

  // Rebuilds the detector's input in the same order, first lens before second and ids ascending,
  // so that the solver is given the same problem.
  std::vector<Eigen::Vector3d> p = AutoDirectionDetect::gatherWorldBearings(*p1, p1->landmarkIds);
  std::vector<Eigen::Vector3d> c = AutoDirectionDetect::gatherWorldBearings(*c1, c1->landmarkIds);
  for (const int64_t id : p2->landmarkIds) {
    p.push_back(p2->worldBearings.at(id));
    c.push_back(c2->worldBearings.at(id));
  }
  std::vector<double> depths;
  Eigen::Vector3d estimate;
  // heading0 is what the detector held before the call, and 1e-4 equals its
  // 10^-solverWeightExponent for an exponent of 4.
  ceres::estimateDirection(p, c, depths, estimate, heading0, 1e-4);
  Eigen::Vector3d expected;
  // The larger mean decides: (0.02 / 0.04)^2 = 0.25. Averaging the two lenses to 0.015 would give
  // about 0.14 and fail the comparison.
  SlerpUnitVector(heading0, estimate, expected, 0.25);
  EXPECT_LT((h - expected.normalized()).norm(), 1e-6);
}

}  // namespace
}  // namespace cor
