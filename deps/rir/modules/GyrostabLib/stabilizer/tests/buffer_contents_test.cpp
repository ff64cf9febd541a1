// Restored stabiliser buffers: the contents are checked as well as the header,
// and every buffer the stabiliser writes itself loads back.
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "gyrostab/gyro_stabilizer.h"
#include "test_util.h"

namespace cor::Stabilizer {
namespace {

using Eigen::Quaterniond;
using Eigen::Vector3d;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Copies the bytes into a vector and frees the allocated buffer at once, so callers own nothing
// raw. It uses EXPECT because gtest's ASSERT macros cannot be used in a function that returns a
// value.
std::vector<unsigned char> Serialized(GyroStabilizer& g) {
  StabilizerBuffer* b = nullptr;
  const int size = g.GetSerializedBuffer(&b);
  EXPECT_GT(size, 0);
  std::vector<unsigned char> bytes(reinterpret_cast<unsigned char*>(b),
                                   reinterpret_cast<unsigned char*>(b) + size);
  GyroStabilizer::FreeSerializedBuffer(&b);
  return bytes;
}

// A processed clip: a shaky pan of two seconds at 500 Hz.
std::vector<GyroSample> Clip() {
  const auto path = test::CameraPath::PanWithShake(0.7, 0.02, 3.0, Vector3d(1, 0.5, 0).normalized());
  return test::PathSamples(path, 2.0, 0.002);
}

TEST(StabilizerBufferContentsTest, BuffersTheStabiliserWritesLoadBack) {
  const std::vector<GyroSample> samples = Clip();
  // Covers gyro types with and without an axis remap, both filter modes, and filter kinds from
  // COR_UNKNOWN up to 11, the highest the loader accepts.
  const struct {
    int gyroType, kind, mode;
  } made[] = {{-1, COR_AKF_FILTER, 1}, {COR_EGRET_GYRO, COR_AKF_FILTER, 0},  {COR_KESTREL2_GYRO, 7, 1},
              {-1, COR_BRUTE_INTEGRATE, 1}, {COR_ZEPHYR, 11, 1},           {-1, COR_UNKNOWN, 0}};
  for (const auto& m : made) {
    SCOPED_TRACE(testing::Message() << m.gyroType << " " << m.kind << " " << m.mode);
    GyroStabilizer g(m.gyroType, m.kind, m.mode);
    g.SetStoreCapacity(static_cast<int>(samples.size()));
    g.Process(samples, 1, false);
    ASSERT_GT(g.GetOrientationCount(), 100);
    std::vector<unsigned char> bytes = Serialized(g);
    auto* b = reinterpret_cast<StabilizerBuffer*>(bytes.data());
    EXPECT_TRUE(GyroStabilizer::CheckSerializedBuffer(&b, bytes.size()));
    // Built with fixed codes that differ from most of the cases, so equal bytes below show that
    // gyro type, kind and mode came from the buffer.
    GyroStabilizer back(-1, COR_AKF_FILTER, 1);
    EXPECT_EQ(back.LoadSerializedBuffer(&b, bytes.size()), static_cast<int>(bytes.size()));
    // Byte equality holds because loading copies the coefficients and times without normalising or
    // rounding them.
    EXPECT_EQ(Serialized(back), bytes);
  }
}

TEST(StabilizerBufferContentsTest, ContentsThatAreNoOrientationsAtOrderedTimesAreRefused) {
  // Four orientations at times 0, 1, 2, 3.
  GyroStabilizer source(-1, COR_AKF_FILTER, 1);
  source.SetStoreCapacity(4);
  for (int i = 0; i < 4; ++i) {
    OrientedGyroSample r;
    r.sample.timestamp = i;
    // The axis (0, 0.6, 0.8) has length 1, so each stored quaternion is a unit one.
    r.orientation = Quaterniond(Eigen::AngleAxisd(0.3 * i, Vector3d(0, 0.6, 0.8)));
    ASSERT_EQ(source.SetOrientationAt(r), 0);
  }
  const std::vector<unsigned char> good = Serialized(source);
  // A 44-byte header, then 32 bytes per quaternion and 8 per time: 204 bytes for four records.
  ASSERT_EQ(good.size(), 44u + 40u * 4u);
  // Byte offsets of the third quaternion (108) and of the first time (172), since all quaternions
  // precede all times.
  const std::size_t q2 = 44 + 2 * 32, t0 = 44 + 4 * 32;
  // Scales the second quaternion, reading it from the unedited buffer, so its norm becomes s.
  const auto scaled = [&](double s) {
    return [&good, s](std::vector<unsigned char>& b) {
      double c[4];
      std::memcpy(c, good.data() + 44 + 32, 32);
      for (double& v : c) v *= s;
      std::memcpy(b.data() + 44 + 32, c, 32);
    };
  };
  const auto putDouble = [](std::size_t at, double v) {
    return [at, v](std::vector<unsigned char>& b) { std::memcpy(b.data() + at, &v, 8); };
  };
  // Overwrites a 32-bit header code: gyro type at byte 32, filter mode at 36, filter kind at 40,
  // after four 8-byte fields.
  const auto putInt = [](std::size_t at, int32_t v) {
    return [at, v](std::vector<unsigned char>& b) { std::memcpy(b.data() + at, &v, 4); };
  };
  using Edit = std::function<void(std::vector<unsigned char>&)>;
  // Each refused case breaks a single value, so a failure points at one rule. Times may repeat (0,
  // 1, 1, 3 loads) but not fall (0, 1, 0.5, 3 does not), and the norm may be off by 0.0005 but not
  // by 0.002.
  const struct {
    const char* what;
    Edit edit;
    bool accepted;
  } cases[] = {
      {"as written", [](std::vector<unsigned char>&) {}, true},
      {"norm within the tolerance", scaled(1.0 + 5e-4), true},
      {"two equal times", putDouble(t0 + 8 * 2, 1.0), true},
      {"NaN quaternion x", putDouble(q2, kNaN), false},
      {"infinite quaternion w", putDouble(q2 + 24, kInf), false},
      {"zero quaternion", scaled(0.0), false},
      {"quaternion of norm 2", scaled(2.0), false},
      {"norm just outside the tolerance", scaled(1.0 + 2e-3), false},
      {"NaN time", putDouble(t0 + 8, kNaN), false},
      {"infinite last time", putDouble(t0 + 24, kInf), false},
      {"times going back", putDouble(t0 + 16, 0.5), false},
      {"unknown gyro type 5", putInt(32, 5), false},
      {"unknown gyro type -2", putInt(32, -2), false},
      {"unknown filter mode 2", putInt(36, 2), false},
      {"unknown filter mode -1", putInt(36, -1), false},
      {"unknown filter kind 12", putInt(40, 12), false},
      {"unknown filter kind -2", putInt(40, -2), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<unsigned char> bytes = good;
    c.edit(bytes);
    auto* b = reinterpret_cast<StabilizerBuffer*>(bytes.data());
    // Starts with codes unlike those in the buffer and with orientations of its own, so a refused
    // load that changed anything would show in the checks at the end.
    GyroStabilizer target(COR_EGRET_GYRO, COR_BRUTE_INTEGRATE, 0);
    target.SetStoreCapacity(10);
    target.Process(test::PathSamples(test::CameraPath::ConstantRate(Vector3d(0, 0, 0.5)), 0.1, 0.01), 0,
                   false);
    const int before = target.GetOrientationCount();
    ASSERT_GT(before, 0);
    EXPECT_EQ(GyroStabilizer::CheckSerializedBuffer(&b, bytes.size()), c.accepted);
    // Without a length the check relies on the size recorded in the header, and must reach the
    // same verdict.
    EXPECT_EQ(GyroStabilizer::CheckSerializedBuffer(&b), c.accepted);
    if (c.accepted) {
      EXPECT_EQ(target.LoadSerializedBuffer(&b, bytes.size()), static_cast<int>(bytes.size()));
      Quaterniond q;
      // Time 1.5 interpolates from the second orientation, the one the scaling case alters. The
      // tight norm bound thus shows that a query returns a unit quaternion even when the stored
      // one is off by 0.0005.
      target.GetQuaternion(q, 1.5);
      EXPECT_TRUE(q.coeffs().allFinite());
      EXPECT_NEAR(q.norm(), 1.0, 1e-12);
      continue;
    }
    // A refused load returns 0 through either overload, and the count and all three codes must
    // stay as they were.
    EXPECT_EQ(target.LoadSerializedBuffer(&b, bytes.size()), 0);
    EXPECT_EQ(target.LoadSerializedBuffer(&b), 0);
    EXPECT_EQ(target.GetOrientationCount(), before);
    EXPECT_EQ(target.GetGyroType(), COR_EGRET_GYRO);
    EXPECT_EQ(target.GetFilterKind(), COR_BRUTE_INTEGRATE);
    EXPECT_EQ(target.GetFilterMode(), 0);
  }
}

}  // namespace
}  // namespace cor::Stabilizer
