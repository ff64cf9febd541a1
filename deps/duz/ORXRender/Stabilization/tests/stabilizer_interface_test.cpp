// The code tables, the angle classification and the frame conversions shared
// by the stabilisers.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>
#include <string>

#include <Eigen/Geometry>

#include "Source/tests/log_lines.h"
#include "Stabilization/Stabilizer.h"

namespace {

using namespace orxrender;
using orxrender_test::LogLines;

// Pins the numeric codes, angle classes and frame conversions that the stabilisers share, so a
// renumbered code or a flipped sign fails here. The table tests run each printer through a string
// stream and compare the text; the angle and offset tests also capture the log, since their
// fallback value 0 can be a proper answer too. The frame tests recompute each rotation in Eigen
// with double precision and compare it with the glm result. A small fake stabiliser supplies a
// known rotation and a known time shift to the lens-axis test.
template <typename Print>
std::string Printed(Print print, int value) {
  std::ostringstream out;
  print(out, value);
  return out.str();
}

TEST(StabilizerTables, PrintersWriteTheNameOfEachCode) {
  struct Case {
    int value;
    const char* name;
  };
  // Codes in the gaps (3, 8) and past the end (14) must fall back to "Unknown", while -1 is a
  // named code and not an error.
  const Case stabTypes[] = {{-1, "kStabOff"},          {0, "kStill"},
                            {1, "kZDirectional"},      {2, "kFullDirectional"},
                            {3, "Unknown"},            {4, "kFreeFootage"},
                            {5, "kBulletTime"},        {6, "kBulletTime_Offline"},
                            {7, "kBulletTimeZDirectional"}, {8, "Unknown"},
                            {9, "kBulletTimeQuill"},   {10, "kStabOffWIthGravityAdjust"},
                            {13, "kStabHyperlapse"},   {14, "Unknown"}};
  for (const Case& c : stabTypes) EXPECT_EQ(Printed(PrintStabType, c.value), c.name) << c.value;

  // -1 has its own name, COR_UNKNOWN, which differs from the "Unknown" fallback that 11 and -2
  // get.
  const Case filters[] = {{0, "COR_MAHONY_FILTER"},  {1, "COR_COMPLEMENT_FILTER"}, {2, "COR_MADGWICK_FILTER"},
                          {3, "COR_KALMAN_FILTER"},  {4, "COR_CARDBOARD_EKF"},     {5, "COR_MIXED_FILTER"},
                          {6, "COR_AKF_FILTER"},     {7, "COR_UKF_FILTER"},        {8, "COR_BATCH_OPTIMIZE"},
                          {9, "COR_BLOCK_OPTIMIZE"}, {10, "COR_BRUTE_INTEGRATE"},  {-1, "COR_UNKNOWN"},
                          {11, "Unknown"},           {-2, "Unknown"}};
  for (const Case& c : filters) EXPECT_EQ(Printed(PrintGyroFilter, c.value), c.name) << c.value;

  // All 29 entries of the gyro-type list, in its order; 7 keeps its first name.
  const Case gyroTypes[] = {{0, "COR_KESTREL2_GYRO"},   {1, "COR_KESTREL1_IPHONE"},
                            {2, "COR_PLOVER_GYRO"},     {3, "COR_EGRET_GYRO"},
                            {4, "COR_KESTREL_S"},       {6, "COR_WEARABLE"},
                            {7, "COR_WEARABLE_B2I"},    {7, "COR_WEARABLE_B2I"},
                            {8, "COR_ZEPHYR"},          {9, "COR_ZEPHYR_B2I"},
                            {10, "COR_ZEPHYR_3D"},      {16, "COR_HERON2"},
                            {26, "COR_HERONXS"},        {27, "COR_HERONX2_REVERSE"},
                            {30, "COR_HERONH"},         {50, "COR_QUILL2"},
                            {17, "COR_SORREL_FISHEYE"}, {18, "COR_SORREL_WIDEANGLE"},
                            {19, "COR_SORREL_FISHEYE_REVERSE"}, {20, "COR_SORREL_WIDEANGLE_REVERSE"},
                            {21, "COR_EGRET_SINGLE"},   {23, "COR_EGRET2_SINGLE"},
                            {24, "COR_EGRET2_STEADIX"}, {25, "COR_MERLIN"},
                            {125, "COR_ROBIN_SINGLE"},  {128, "COR_ROBIN_SINGLE_FRONT"},
                            {129, "COR_ROBIN_SINGLE_BACK"}, {130, "COR_ROBIN_SINGLE_BACK_Z90"},
                            {-1, "COR_UNKNOW"}};
  // Counts rows, not distinct codes: 7 appears twice, so the 29 rows cover 28 values.
  static_assert(sizeof(gyroTypes) / sizeof(gyroTypes[0]) == 29);
  for (const Case& c : gyroTypes) EXPECT_EQ(Printed(PrintGyroType, c.value), c.name) << c.value;
  // Samples the holes between named codes, such as 5 between 4 and 6, as well as values beyond the
  // largest one.
  for (int unnamed : {5, 11, 14, 28, 31, 116, 131, 132, 999}) EXPECT_EQ(Printed(PrintGyroType, unnamed), "Unknown");
}

TEST(StabilizerTables, RadianToDegreeEnumTakesOpenQuarterRanges) {
  struct Case {
    float radians;
    int degrees;
    // Tells a genuine 0 from the fallback 0, which comes with an error line. Exact boundaries such
    // as pi/4 belong to neither neighbour and take the fallback. A full turn is removed from 2.5
    // pi, giving 90, but -1.0 is not wrapped to 5.28, which would lie in the range around 270.
    bool logs;
  } cases[] = {
      {0.0f, 0, false},
      {0.5f, 0, false},
      {-0.5f, 0, false},
      {static_cast<float>(M_PI / 2), 90, false},
      {static_cast<float>(M_PI), 180, false},
      {static_cast<float>(3 * M_PI / 2), 270, false},
      {static_cast<float>(2 * M_PI), 0, false},
      {static_cast<float>(2 * M_PI + M_PI / 2), 90, false},
      {static_cast<float>(M_PI / 4), 0, true},
      {static_cast<float>(3 * M_PI / 4), 0, true},
      {-1.0f, 0, true},
  };
  for (const Case& c : cases) {
    // Built anew for each angle and before the call, so the count below covers this case alone.
    LogLines log;
    const int degrees = Stabilizer::RadianToDegreeEnumFunc(c.radians);
    const auto errors = orxrender_test::Only(log.Take(), 'E');
    EXPECT_EQ(degrees, c.degrees) << c.radians;
    // Must be an ASSERT: it leaves the test before errors[0] could index an empty list.
    ASSERT_EQ(errors.size(), c.logs ? 1u : 0u) << c.radians;
    if (c.logs) {
      // rfind from position 0 can match only at the start, so this is a prefix test.
      EXPECT_EQ(errors[0].rfind("E invalid radians:", 0), 0u) << errors[0];
    }
  }
}

// Passes the parts by name because Eigen's constructor takes w first; the result does not depend
// on how glm stores them.
Eigen::Quaterniond ToEigen(const glm::quat& q) { return Eigen::Quaterniond(q.w, q.x, q.y, q.z); }

// The components are pinned with their signs, although the negated quaternion would be the same
// rotation. With w = 0.5 the turn is 2 * acos(0.5) = 120 degrees, which permutes the axes: X to
// -Y, Y to Z, Z to -X.
TEST(StabilizerFrames, TheFixedRotationCarriesTheGyroAxesIntoTheRenderFrame) {
  const glm::quat& a = GyroToRenderRotation();
  EXPECT_NEAR(a.x, 0.5f, 1e-6f);
  EXPECT_NEAR(a.y, -0.5f, 1e-6f);
  EXPECT_NEAR(a.z, -0.5f, 1e-6f);
  EXPECT_NEAR(a.w, 0.5f, 1e-6f);
  const Eigen::Quaterniond e = ToEigen(a);
  EXPECT_TRUE((e * Eigen::Vector3d::UnitX()).isApprox(-Eigen::Vector3d::UnitY(), 1e-6));
  EXPECT_TRUE((e * Eigen::Vector3d::UnitY()).isApprox(Eigen::Vector3d::UnitZ(), 1e-6));
  EXPECT_TRUE((e * Eigen::Vector3d::UnitZ()).isApprox(-Eigen::Vector3d::UnitX(), 1e-6));

  // The fixed seed repeats the same draws on each run, and four normalised Gaussian values give
  // evenly spread rotations.
  std::mt19937 rng(7);
  std::normal_distribution<float> n(0.0f, 1.0f);
  for (int i = 0; i < 100; ++i) {
    const glm::quat q = glm::normalize(glm::quat(n(rng), n(rng), n(rng), n(rng)));
    // The round trip alone would still pass if both functions had their directions swapped; the
    // Eigen product below settles which way each one goes.
    const glm::quat back = ToRenderFrame(ToGyroFrame(q));
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(back[k], q[k], 1e-5f);
    // A^-1 q A, against Eigen.
    const Eigen::Quaterniond expected = e.inverse() * ToEigen(q) * e;
    const glm::quat r = ToRenderFrame(q);
    EXPECT_NEAR(r.x, expected.x(), 1e-5);
    EXPECT_NEAR(r.y, expected.y(), 1e-5);
    EXPECT_NEAR(r.z, expected.z(), 1e-5);
    EXPECT_NEAR(r.w, expected.w(), 1e-5);
  }
}

// Answers one stabilising rotation and shifts frame times by 40 ms.
class FixedStabilizer : public Stabilizer {
 public:
  explicit FixedStabilizer(glm::quat q) : q_(q) {}
  bool LoadData() override { return true; }
  bool UpdateGyroData() override { return true; }
  glm::mat4 GetStabilizedMatrix(double) override { return glm::mat4(1.0f); }
  glm::quat GetStabilizedQuaternion(double) override { return q_; }
  // Keeps the time it was asked for, so a test can see whether the caller converted the frame time
  // first.
  glm::quat GetStabilizerQuaternion(double t) override {
    lastQueried = t;
    return q_;
  }
  glm::quat GetDirectionalQuaternion(double) override { return glm::quat(1, 0, 0, 0); }
  glm::mat4 GetStabilizerMatrix(double) override { return glm::mat4(1.0f); }
  glm::mat4 GetDirectionalMatrix(double) override { return glm::mat4(1.0f); }
  double GetGyroTimestamp(double frameTime) override { return frameTime + 40.0; }
  double GetSecondaryGyroTimestamp(double frameTime) override { return frameTime; }
  void SetStabType(int) override {}
  int GetStabType() override { return 0; }
  // The version stays at 0, so only a caller holding some other number is told of a change.
  bool HasChangedSince(int version, int& current) override {
    current = 0;
    return version != 0;
  }
  double lastQueried = -1;

 private:
  glm::quat q_;
};

TEST(StabilizerFrames, LensAxisAnglesFollowTheRotatedAxis) {
  // The tilted axis keeps the expected angles away from degenerate spots. Without a rotation,
  // codes 1 and 3 would point straight along Y, where the azimuth is undefined, and code 0 would
  // sit on the jump between pi and -pi.
  const Eigen::Quaterniond rotation(Eigen::AngleAxisd(0.3, Eigen::Vector3d(0.2, 1.0, -0.4).normalized()));
  const glm::quat q(static_cast<float>(rotation.w()), static_cast<float>(rotation.x()),
                    static_cast<float>(rotation.y()), static_cast<float>(rotation.z()));
  FixedStabilizer stabilizer(q);
  const Eigen::Quaterniond halfTurnY(Eigen::AngleAxisd(M_PI, Eigen::Vector3d::UnitY()));
  const Eigen::Vector3d axes[] = {{0, 0, -1}, {0, 1, 0}, {0, 0, 1}, {0, -1, 0}, {-1, 0, 0}, {1, 0, 0}};
  for (int code = 0; code < 6; ++code) {
    // The lens axis is rotated first and then turned half way about Y, which negates x and z. With
    // no rotation, code 2 would go from (0, 0, 1) to (0, 0, -1), giving elevation 0 and azimuth
    // atan2(0, 1) = 0.
    const Eigen::Vector3d v = (halfTurnY * rotation) * axes[code];
    const glm::vec3 angles = GetLensAxisAngles(stabilizer, 100.0, code);
    EXPECT_NEAR(angles.x, std::asin(v.y() / v.norm()), 1e-5) << code;
    EXPECT_NEAR(angles.y, std::atan2(-v.x(), -v.z()), 1e-5) << code;
    EXPECT_EQ(angles.z, 0.0f);
  }
  // 100 + 40 = 140 shows that the query went through GetGyroTimestamp; the secondary conversion
  // would have left 100.
  EXPECT_EQ(stabilizer.lastQueried, 140.0);
  // The base class defaults.
  EXPECT_EQ(stabilizer.GetStabSubType(), 2);
  EXPECT_EQ(stabilizer.AsSequenceStabilizer(), nullptr);
  EXPECT_EQ(stabilizer.AsSingleGyroStabilizer(), nullptr);
}

TEST(StabilizerFrames, HorizontalFovAndBulletTimeTypes) {
  EXPECT_NEAR(CalcHorizontalFov(1.0, 2.0), 2.0 * std::atan(std::tan(0.5) * 2.0), 1e-15);
  // tan(0.5) = 0.5463, doubled is 1.0926, and twice its arctangent is 1.6592. The second argument
  // scales the tangent, not the angle.
  EXPECT_NEAR(CalcHorizontalFov(1.0, 1.0 / 0.5), 1.6592, 1e-4);
  EXPECT_NEAR(CalcHorizontalFov(M_PI / 2, 1.0), M_PI / 2, 1e-12);
  // Code 9 must answer false even though its printed name is kBulletTimeQuill.
  for (int type = -1; type <= 13; ++type) EXPECT_EQ(IsBulletTimeStabType(type), type >= 5 && type <= 7) << type;
}

TEST(StabilizerTables, MainRotationWrapperChecksTheOffset) {
  std::vector<RawGyroItem> items(3);
  LogLines log;
  EXPECT_EQ(Stabilizer::GetMainRotationAngle2DWrapper(items, "bad"), 0);
  const auto errors = orxrender_test::Only(log.Take(), 'E');
  // Searches for the message instead of counting lines, so further errors logged on the way do not
  // matter. The returned 0 alone would not prove that the offset was rejected.
  bool found = false;
  for (const auto& e : errors) found = found || e.find("Invalid offset. offset:bad") != std::string::npos;
  EXPECT_TRUE(found);
}

}  // namespace
