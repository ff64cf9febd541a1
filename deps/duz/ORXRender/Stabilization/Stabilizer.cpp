/*
 * Holds what the stabilisers share: code-to-name lookups, the snapping of an angle to a quarter
 * turn, the conversion of raw gyro records into library samples, and the change between the gyro
 * library's frame and the render frame. The two frame conversions use one fixed rotation in
 * opposite order, so each undoes the other. GetLensAxisAngles works through the Stabilizer
 * interface alone, turning a frame time into a gyro time before it asks for the orientation.
 */
#include "Stabilization/Stabilizer.h"

#include <cmath>
#include <map>
#include <utility>

#include "Source/OffsetText.h"
#include "gyrostab/gyro_sample.h"
#include "llog/llog.h"

namespace orxrender {

namespace {

using NameMap = std::map<int, const char*>;

// In list order; a value already present keeps its first name.
template <size_t N>
NameMap MakeNames(const std::pair<int, const char*> (&list)[N]) {
  NameMap m;
  for (const auto& e : list) m.emplace(e.first, e.second);
  return m;
}

const char* NameIn(const NameMap& names, int value) {
  const auto it = names.find(value);
  return it == names.end() ? "Unknown" : it->second;
}

const std::pair<int, const char*> kStabTypes[] = {
    {-1, "kStabOff"},         {0, "kStill"},
    {1, "kZDirectional"},     {2, "kFullDirectional"},
    {4, "kFreeFootage"},      {5, "kBulletTime"},
    {6, "kBulletTime_Offline"}, {7, "kBulletTimeZDirectional"},
    {9, "kBulletTimeQuill"},  {10, "kStabOffWIthGravityAdjust"},
    {13, "kStabHyperlapse"},
};

const std::pair<int, const char*> kGyroFilters[] = {
    {0, "COR_MAHONY_FILTER"},    {1, "COR_COMPLEMENT_FILTER"}, {2, "COR_MADGWICK_FILTER"},
    {3, "COR_KALMAN_FILTER"},    {4, "COR_CARDBOARD_EKF"},     {5, "COR_MIXED_FILTER"},
    {6, "COR_AKF_FILTER"},       {7, "COR_UKF_FILTER"},        {8, "COR_BATCH_OPTIMIZE"},
    {9, "COR_BLOCK_OPTIMIZE"},   {10, "COR_BRUTE_INTEGRATE"},  {-1, "COR_UNKNOWN"},
};

}  // namespace

const char* StabTypeName(int type) {
  // Built once, on the first call; the returned names are string literals, so callers may keep the
  // pointer.
  static const NameMap names = MakeNames(kStabTypes);
  return NameIn(names, type);
}
const char* GyroFilterName(int kind) {
  static const NameMap names = MakeNames(kGyroFilters);
  return NameIn(names, kind);
}
void PrintStabType(std::ostream& out, int type) { out << StabTypeName(type); }
void PrintGyroFilter(std::ostream& out, int kind) { out << GyroFilterName(kind); }
void PrintGyroType(std::ostream& out, int gyroType) { out << cor::Stabilizer::GyroTypeName(gyroType); }

int Stabilizer::RadianToDegreeEnumFunc(float radians) {
  constexpr double kTwoPi = 2.0 * M_PI;
  const double x = radians;
  // Removes whole turns but keeps the sign, because trunc rounds towards zero: 7.0 becomes about
  // 0.717, which is below pi / 4 and so gives 0.
  const float a = static_cast<float>(x - std::trunc(x / kTwoPi) * kTwoPi);
  // Bounds in float, like the angle, so that an exact bound stays exclusive.
  auto bound = [](int eighths) { return static_cast<float>(eighths * M_PI / 4.0); };
  if ((a > -bound(1) && a < bound(1)) || (a > bound(7) && a < bound(9))) return 0;
  // Each remaining range is a quarter turn wide and centred on its result: 1.6 lies between 0.785
  // and 2.356 and gives 90.
  if (a > bound(1) && a < bound(3)) return 90;
  if (a > bound(3) && a < bound(5)) return 180;
  if (a > bound(5) && a < bound(7)) return 270;
  LLOG(ERROR) << "invalid radians:" << radians;
  return 0;
}

int Stabilizer::GetMainRotationAngle2DWrapper(const std::vector<RawGyroItem>& items, const std::string& offset) {
  if (!ZedeVazurozaRer::Func::OffsetIsValid(offset)) {
    LLOG(ERROR) << "Invalid offset. offset:" << offset;
    return 0;
  }
  std::vector<cor::GyroSample> samples;
  AppendGyroSamples(items.data(), items.size(), samples);
  return 0;
}

void AppendGyroSamples(const RawGyroItem* items, uint64_t count, std::vector<cor::GyroSample>& out) {
  out.reserve(out.size() + count);
  for (uint64_t i = 0; i < count; ++i) {
    const double* v = items[i].values;
    cor::GyroSample s;
    s.accel = Eigen::Vector3d(v[0], v[1], v[2]);
    s.gyro = Eigen::Vector3d(v[3], v[4], v[5]);
    // Milliseconds to seconds: 2500 becomes 2.5.
    s.timestamp = static_cast<double>(items[i].timestamp) / 1000.0;
    out.push_back(s);
  }
}

const glm::quat& GyroToRenderRotation() {
  // glm::mat3 takes columns, so each vector is the image of one axis. The first two have the third
  // as their cross product, which makes this a proper rotation; flipping one sign would make it a
  // reflection, which no quaternion can express.
  static const glm::quat a = glm::normalize(glm::quat_cast(glm::mat3(glm::vec3(0, -1, 0),  // x to -y
                                                                     glm::vec3(0, 0, 1),   // y to z
                                                                     glm::vec3(-1, 0, 0))));  // z to -x
  return a;
}

glm::quat ToRenderFrame(const glm::quat& q) {
  const glm::quat& a = GyroToRenderRotation();
  // Conjugation keeps the angle and moves the axis by the inverse of a: 30 degrees about z become
  // 30 degrees about y, since a sends y to z.
  return glm::inverse(a) * q * a;
}

glm::quat ToGyroFrame(const glm::quat& q) {
  const glm::quat& a = GyroToRenderRotation();
  return a * q * glm::inverse(a);
}

double CalcHorizontalFov(double verticalFov, double ratio) {
  // The ratio is width over height, and the tangent of the half angle scales with it, not the
  // angle: 90 degrees at 16:9 gives about 121 degrees, not 160. Angles are in radians.
  return 2.0 * std::atan(std::tan(verticalFov / 2.0) * ratio);
}

// kBulletTimeQuill (9) is not counted here.
bool IsBulletTimeStabType(int type) { return type == 5 || type == 6 || type == 7; }

glm::vec3 GetLensAxisAngles(Stabilizer& stabilizer, double frameTime, int axis) {
  const double t = stabilizer.GetGyroTimestamp(frameTime);
  const glm::quat q = stabilizer.GetStabilizerQuaternion(t);
  // As the left factor, the half turn acts on the vector after q does. With q the identity, axis 2
  // turns from (0, 0, 1) to (0, 0, -1), which reads as pitch 0 and yaw 0.
  const glm::quat r = glm::quat(0.0f, 0.0f, 1.0f, 0.0f) * q;  // half turn about y first
  glm::vec3 dir(0.0f);
  switch (axis) {
    case 0: dir = {0, 0, -1}; break;
    case 1: dir = {0, 1, 0}; break;
    case 2: dir = {0, 0, 1}; break;
    case 3: dir = {0, -1, 0}; break;
    case 4: dir = {-1, 0, 0}; break;
    case 5: dir = {1, 0, 0}; break;
    // The axis must be 0 to 5: another code leaves dir zero, and the division by its length below
    // makes the pitch NaN.
    default: break;
  }
  const glm::vec3 v = r * dir;
  const float len = glm::length(v);
  return {std::asin(v.y / len), std::atan2(-v.x, -v.z), 0.0f};
}

}  // namespace orxrender
