// A turning synthetic camera's file: its accelerometer follows gravity as the
// rig turns, so the filter that fuses the accelerometer (kind 6) and the plain
// gyro integration (kind 11) read the same turn.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gyrostab/gyro_stabilizer.h"
#include "probe.h"
#include "probe_test_util.h"
#include "synthcam/synth_camera.h"

namespace {

using gyrostab_probe::test::ScratchDir;
using cor::GyroSample;
using cor::Stabilizer::GyroStabilizer;
using Eigen::Quaterniond;
using Eigen::Vector3d;

constexpr double kDegree = M_PI / 180.0;
// The gyro type of the cameras with lens type 16.
constexpr int kSensorGyroType = 1;

// Two lenses of type 16 back to back in a 640 × 320 image.
constexpr char kSmallOffset[] =
    "2_160.000_160.000_160.000_0.000_0.000_0.000_160.000_480.000_160.000_0.000_0.000_180.000_640_320_528";

class SynthcamTurnTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { dir_ = new ScratchDir("gyrostab_synthcam_turn"); }
  static void TearDownTestSuite() { delete dir_; }
  // The samples of a two-second camera file turning at `degPerSecond` about
  // the world axis `axis`.
  static std::vector<GyroSample> Samples(const std::string& name, const cv::Vec3d& axis, double degPerSecond) {
    synthcam::Options o;
    o.offset = kSmallOffset;
    o.frames = 60;
    o.rotateAxis = axis;
    o.rotateDegPerSecond = degPerSecond;
    o.sceneWidth = 512;
    std::string error;
    auto camera = synthcam::SynthCamera::Create(o, error);
    EXPECT_TRUE(camera) << error;
    if (!camera) return {};
    const std::string dir = *dir_ / name, file = dir + ".corv";
    EXPECT_EQ(camera->WriteAll(dir, error), 0) << error;
    EXPECT_EQ(camera->WriteCorv(dir, file, error), 0) << error;
    std::vector<GyroSample> samples;
    EXPECT_EQ(gyrostab_probe::ReadGyroSamples(file, samples, error), 0) << error;
    // The records are in the sensor's axes; the camera's gyro type (that of
    // lens type 16) turns them into the rig frame.
    for (GyroSample& s : samples) s.RemapAxes(kSensorGyroType);
    return samples;
  }
  static ScratchDir* dir_;
};
ScratchDir* SynthcamTurnTest::dir_ = nullptr;

// Orientations of kind `kind` at the sample times, through Process as the
// probe runs it.
std::vector<Quaterniond> Orientations(const std::vector<GyroSample>& samples, int kind) {
  GyroStabilizer g(-1, kind, 1);
  g.SetStoreCapacity(static_cast<int>(samples.size()));
  g.Process(samples, 0, false);
  std::vector<Quaterniond> out;
  for (const GyroSample& s : samples) {
    Quaterniond q;
    g.GetQuaternion(q, s.timestamp);
    out.push_back(q);
  }
  return out;
}

TEST_F(SynthcamTurnTest, AStillRigReadsGravityStraightDown) {
  const std::vector<GyroSample> samples = Samples("still", {1, 0, 0}, 0.0);
  ASSERT_GT(samples.size(), 300u);
  for (const GyroSample& s : samples) {
    ASSERT_EQ(s.accel, Vector3d(0, 0, -1));
    ASSERT_EQ(s.gyro, Vector3d::Zero());
  }
}

TEST_F(SynthcamTurnTest, TheAccelerometerFollowsGravityAndKinds6And11Agree) {
  const struct {
    const char* name;
    cv::Vec3d axis;
  } turns[] = {{"pitch", {1, 0, 0}}, {"roll", {0, 1, 0}}, {"tilted", {0.6, 0.0, 0.8}}};
  for (const auto& turn : turns) {
    SCOPED_TRACE(turn.name);
    const std::vector<GyroSample> samples = Samples(turn.name, turn.axis, 40.0);
    ASSERT_GT(samples.size(), 300u);
    // Gravity in the rig frame: the world's down turned with the rig, while
    // the gyro reads the rig-frame rate.
    const Vector3d a = Vector3d(turn.axis[0], turn.axis[1], turn.axis[2]).normalized();
    int offGravity = 0, offRate = 0;
    for (const GyroSample& s : samples) {
      const double t = s.timestamp - samples.front().timestamp;
      const Vector3d expected = Eigen::AngleAxisd(40.0 * kDegree * t, a) * Vector3d(0, 0, -1);
      if (!((s.accel - expected).norm() < 1e-12)) ++offGravity;
      if (!((s.gyro + 40.0 * kDegree * a).norm() < 1e-12)) ++offRate;
    }
    EXPECT_EQ(offGravity, 0) << "of " << samples.size() << " accelerometer readings";
    EXPECT_EQ(offRate, 0) << "of " << samples.size() << " gyro readings";

    const std::vector<Quaterniond> fused = Orientations(samples, 6), integrated = Orientations(samples, 11);
    ASSERT_EQ(fused.size(), integrated.size());
    // Both read the whole turn at its rate: 40 degrees a second over the
    // clip, and each other's path at every sample.
    const std::size_t first = 10, last = samples.size() - 10;
    const double span = samples[last].timestamp - samples[first].timestamp;
    for (const auto* path : {&fused, &integrated}) {
      const double rate = (*path)[first].angularDistance((*path)[last]) / span / kDegree;
      EXPECT_NEAR(rate, 40.0, 0.5) << (path == &fused ? "kind 6" : "kind 11");
    }
    double worst = 0;
    for (std::size_t i = first; i <= last; ++i) {
      const Quaterniond f = fused[first].conjugate() * fused[i];
      const Quaterniond g = integrated[first].conjugate() * integrated[i];
      worst = std::max(worst, f.angularDistance(g));
    }
    EXPECT_LT(worst / kDegree, 1.0);
  }
}

}  // namespace
