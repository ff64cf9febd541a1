// Whole runs of the direction detection on a synthetic two-lens sequence: a
// room of textured walls ray-cast per pixel through the closed-form
// equidistant lens (theta = r / f) of a version-2 offset without distortion
// terms, for a camera moving along a known heading under a known attitude.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <Eigen/Geometry>
#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

#include "gyrostab/vo/AutoDirectionSystem.h"

namespace cor::autodirection {
namespace {

constexpr int kSize = 400;          // per-lens image side
constexpr double kCentre = 200.0;   // lens centre, both axes
constexpr double kRadius = 187.5;   // image-circle radius for the 190-degree lens type 0
const double kFocal = kRadius / (95.0 * M_PI / 180.0);
constexpr double kFps = 30.0;

// Lens angles (degrees) of the offset text, and the text: two lenses of
// version 2, lens type 0, zero distortion terms, side by side.
const double kAngles[2][3] = {{0.5, -1.2, 0.8}, {-0.7, 0.9, -0.4}};

std::string OffsetText() {
  std::string s = "2";
  for (int lens = 0; lens < 2; ++lens) {
    char buf[256];
    std::snprintf(buf, sizeof buf, "_%.3f_%.3f_%.3f_%.3f_%.3f_%.3f_0_0_0_1_0_0_0_%d_%d_0", kRadius,
                  kCentre + lens * kSize, kCentre, kAngles[lens][0], kAngles[lens][1], kAngles[lens][2], 2 * kSize,
                  kSize);
    s += buf;
  }
  return s + "_" + std::to_string((2 << 16) | (11 << 8));
}

// World-to-lens rotation of each lens for the body attitude q (world to
// body): the lens rotation Ry(a2 + 90) Rz(a1) Rx(a3) of the offset angles,
// the first lens turned half about z so that the lenses look opposite ways.
Eigen::Quaterniond LensAttitude(int lens, const Eigen::Quaterniond& q) {
  const double k = M_PI / 180.0;
  const double* a = kAngles[lens];
  Eigen::Quaterniond mount = Eigen::AngleAxisd((a[1] + 90.0) * k, Eigen::Vector3d::UnitY()) *
                             Eigen::AngleAxisd(a[0] * k, Eigen::Vector3d::UnitZ()) *
                             Eigen::AngleAxisd(a[2] * k, Eigen::Vector3d::UnitX());
  if (lens == 0) mount = mount * Eigen::AngleAxisd(M_PI, Eigen::Vector3d::UnitZ());
  return mount * q;
}

// A closed room of six planes, |x|, |y| <= 4, |z| <= 2.5. The walls show a
// solid checkerboard of kCell cubes with a random contrast per cube: the room's own
// edges run through the middle of cubes, so every corner in the images is a
// fixed point of the scene.
constexpr double kCell = 0.7;

uint32_t Hash(int i, int j, int k) {
  uint32_t h = static_cast<uint32_t>(i * 73856093) ^ static_cast<uint32_t>(j * 19349663) ^
               static_cast<uint32_t>(k * 83492791);
  h = (h ^ (h >> 13)) * 0x5bd1e995u;
  return h ^ (h >> 15);
}

double RoomShade(const Eigen::Vector3d& p, const Eigen::Vector3d& d, double detail) {
  const Eigen::Vector3d half(4.0, 4.0, 2.5);
  double best = 1e30;
  for (int k = 0; k < 3; ++k) {
    if (d[k] == 0.0) continue;
    const double t = ((d[k] > 0 ? half[k] : -half[k]) - p[k]) / d[k];
    if (t > 0 && t < best) best = t;
  }
  const Eigen::Vector3d hit = p + best * d;
  const int i = static_cast<int>(std::floor(hit.x() / kCell));
  const int j = static_cast<int>(std::floor(hit.y() / kCell));
  const int k = static_cast<int>(std::floor(hit.z() / kCell));
  const double level = 20.0 + Hash(i, j, k) % 90;
  // A finer random pattern of amplitude `detail`, offset from the cubes, makes
  // every corner's surroundings distinct for the descriptors.
  const Eigen::Vector3d q = (hit + Eigen::Vector3d(0.11, 0.07, 0.13)) / (kCell / 3.0);
  const double fine = static_cast<double>(Hash(static_cast<int>(std::floor(q.x())), static_cast<int>(std::floor(q.y())),
                                               static_cast<int>(std::floor(q.z())) + 7919) % 31) / 15.0 - 1.0;
  return (((i + j + k) & 1) ? level + 125.0 : level) + detail * fine;
}

// Lens-frame rays of the 2 x 2 samples of every pixel through the
// equidistant lens: theta = r / f from the lens centre.
const std::vector<Eigen::Vector3d>& LensRays() {
  static const std::vector<Eigen::Vector3d> rays = [] {
    std::vector<Eigen::Vector3d> out;
    out.reserve(kSize * kSize * 4);
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x)
        for (const double oy : {-0.25, 0.25})
          for (const double ox : {-0.25, 0.25}) {
            const double dx = x + ox - kCentre, dy = y + oy - kCentre;
            const double theta = std::hypot(dx, dy) / kFocal;
            const double phi = std::atan2(dy, dx);
            out.emplace_back(std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), std::cos(theta));
          }
    return out;
  }();
  return rays;
}

// The grey image of one lens at camera position p, 2 x 2 samples per pixel.
cv::Mat Render(int lens, const Eigen::Vector3d& p, const Eigen::Quaterniond& attitude, double detail) {
  const Eigen::Matrix3d toWorld = LensAttitude(lens, attitude).conjugate().toRotationMatrix();
  const std::vector<Eigen::Vector3d>& rays = LensRays();
  cv::Mat img(kSize, kSize, CV_8U);
  cv::parallel_for_(cv::Range(0, kSize), [&](const cv::Range& range) {
    for (int y = range.start; y < range.end; ++y) {
      for (int x = 0; x < kSize; ++x) {
        const Eigen::Vector3d* r = &rays[(static_cast<size_t>(y) * kSize + x) * 4];
        double sum = 0.0;
        for (int k = 0; k < 4; ++k) sum += RoomShade(p, toWorld * r[k], detail);
        img.at<uchar>(y, x) = cv::saturate_cast<uchar>(sum / 4.0);
      }
    }
  });
  cv::GaussianBlur(img, img, cv::Size(0, 0), 0.7);
  return img;
}

double AngleDeg(const Eigen::Vector3d& a, const Eigen::Vector3d& b) {
  return std::atan2(a.cross(b).norm(), a.dot(b)) * 180.0 / M_PI;
}

struct Motion {
  Eigen::Vector3d heading;  // unit, world frame
  double step;              // metres per frame while moving
  int movingFrames;
  int staticFrames;
  Eigen::Quaterniond attitude0;
  double turnRate;  // radians per frame about the body axis below
  Eigen::Vector3d turnAxis;
  double detail = 0.0;  // amplitude of the fine wall pattern

  Eigen::Quaterniond Attitude(int frame) const {
    return Eigen::Quaterniond(Eigen::AngleAxisd(turnRate * frame, turnAxis)) * attitude0;
  }
  Eigen::Vector3d Position(int frame) const {
    return std::min(frame, movingFrames) * step * heading - 1.6 * heading;
  }
};

// Feeds every frame of the motion to the system.
void Feed(System& sys, const Motion& m) {
  for (int f = 0; f < m.movingFrames + m.staticFrames; ++f) {
    const Eigen::Quaterniond q = m.Attitude(f);
    const double t = f / kFps;
    const std::vector<FramePtr> frames = {std::make_shared<Frame>(Render(0, m.Position(f), q, m.detail), t),
                                          std::make_shared<Frame>(Render(1, m.Position(f), q, m.detail), t)};
    sys.processFrames(frames, q);
  }
}

Motion Walk(bool turning) {
  Motion m;
  m.heading = Eigen::Vector3d(std::cos(0.5), std::sin(0.5), 0.08).normalized();
  m.step = 0.1;
  m.movingFrames = 36;
  m.staticFrames = 8;
  m.attitude0 = Eigen::AngleAxisd(0.7, Eigen::Vector3d::UnitZ()) * Eigen::AngleAxisd(0.15, Eigen::Vector3d::UnitY());
  m.turnRate = turning ? 0.02 : 0.0;
  m.turnAxis = Eigen::Vector3d(0.2, 0.1, 1.0).normalized();
  return m;
}

class SyntheticSequence : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    fixed_ = new System(OffsetText(), kSize, kSize);
    Feed(*fixed_, Walk(false));
  }
  static void TearDownTestSuite() {
    delete fixed_;
    fixed_ = nullptr;
  }
  static System* fixed_;
};

System* SyntheticSequence::fixed_ = nullptr;

TEST_F(SyntheticSequence, FollowsTheHeadingUnderAFixedAttitude) {
  const Motion m = Walk(false);
  ASSERT_EQ(fixed_->timestamps.size(), static_cast<size_t>(m.movingFrames + m.staticFrames));
  for (int f = 15; f < m.movingFrames; ++f)
    EXPECT_LT(AngleDeg(fixed_->getDirectionAt(f / kFps, false), m.heading), 5.0) << "frame " << f;
  // Standing still afterwards keeps the heading.
  for (int f = m.movingFrames; f < m.movingFrames + m.staticFrames; ++f)
    EXPECT_LT(AngleDeg(fixed_->getDirectionAt(f / kFps, false), m.heading), 5.0) << "static frame " << f;
  // The axis lookup: the first lens looks along the body's +x.
  const Eigen::Vector3d axis = LensAttitude(0, m.attitude0).conjugate() * Eigen::Vector3d::UnitZ();
  EXPECT_LT(AngleDeg(fixed_->getAxisDirectionAt(20 / kFps, false), axis), 0.5);
}

TEST_F(SyntheticSequence, FollowsTheHeadingWhileTurning) {
  const Motion m = Walk(true);
  System sys(OffsetText(), kSize, kSize);
  Feed(sys, m);
  for (int f = 15; f < m.movingFrames + m.staticFrames; ++f)
    EXPECT_LT(AngleDeg(sys.getDirectionAt(f / kFps, false), m.heading), 5.0) << "frame " << f;
}

TEST_F(SyntheticSequence, DescriptorMatchingFollowsTheHeading) {
  Motion m = Walk(false);
  m.staticFrames = 0;
  m.detail = 15.0;
  System sys(OffsetText(), kSize, kSize);
  sys.trackType = 0;  // processFrames runs the detector's processByMatching
  Feed(sys, m);
  for (int f = 15; f < m.movingFrames; ++f)
    EXPECT_LT(AngleDeg(sys.getDirectionAt(f / kFps, false), m.heading), 10.0) << "frame " << f;
}

TEST_F(SyntheticSequence, HistoryRoundTripAndFramesAfterARestore) {
  uint8_t* buffer = nullptr;
  const int32_t size = fixed_->serialize(&buffer);
  ASSERT_EQ(size, static_cast<int32_t>(56 * fixed_->timestamps.size() + 16));
  System restored(OffsetText(), kSize, kSize);
  EXPECT_EQ(restored.deserialize(&buffer), size);
  std::free(buffer);
  for (double t = -0.5; t < 2.0; t += 0.0137) {
    EXPECT_EQ(restored.getDirectionAt(t, false), fixed_->getDirectionAt(t, false)) << t;
    EXPECT_EQ(restored.getAxisDirectionAt(t, true), fixed_->getAxisDirectionAt(t, true)) << t;
    EXPECT_EQ(restored.GetDirectionAngles(t, false), fixed_->GetDirectionAngles(t, false)) << t;
    EXPECT_EQ(restored.getDirectionRotationAt(t, false).coeffs(), fixed_->getDirectionRotationAt(t, false).coeffs());
  }
  // The restored detector still has its cameras: processing goes on.
  const Motion m = Walk(false);
  for (int f = 0; f < 3; ++f) {
    const double t = 10.0 + f / kFps;
    const Eigen::Quaterniond q = m.Attitude(f);
    const std::vector<FramePtr> frames = {std::make_shared<Frame>(Render(0, m.Position(f), q, m.detail), t),
                                          std::make_shared<Frame>(Render(1, m.Position(f), q, m.detail), t)};
    restored.processFrames(frames, q);
  }
  EXPECT_EQ(restored.timestamps.size(), fixed_->timestamps.size() + 3);
  EXPECT_EQ(restored.detector->frameCounter, 3);
  EXPECT_FALSE(restored.detector->firstWindow.back()->landmarkIds.empty());
}

}  // namespace
}  // namespace cor::autodirection
