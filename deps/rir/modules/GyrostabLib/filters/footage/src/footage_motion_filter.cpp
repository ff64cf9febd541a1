// Footage motion filter: smooths the direction a reference vector takes in
// each camera orientation.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "gyrostab/footage/footage_filters.h"
#include "gyrostab/orientation.h"
#include "gyrostab/vector_kernels.h"

namespace cor {

namespace {

constexpr double kPi = 3.141592653589793;
constexpr int kHeaderBytes = 100;
// Covers the 100 header bytes and leaves at least 236 zero bytes behind the last value.
constexpr int kReservedBytes = 336;

// Little-endian fields at fixed byte offsets; the direction block starts at
// byte 100, so doubles go through memcpy.
template <typename T>
void Put(uint8_t* buffer, std::size_t offset, const T& value) {
  std::memcpy(buffer + offset, &value, sizeof(T));
}
template <typename T>
T Get(const uint8_t* buffer, std::size_t offset) {
  T value;
  std::memcpy(&value, buffer + offset, sizeof(T));
  return value;
}

}  // namespace

void FootageMotionFilter_FIR::SetStabType(int type) {
  stabType = type;
  ReferenceDirectionForType(type, referenceDirection);
  // The stored directions were rotated from the earlier reference vector and no longer match the
  // new one.
  directions.clear();
}

void FootageMotionFilter_FIR::SetSampleInterval(double seconds) {
  // Zero or negative input is ignored, which keeps the rate the finite reciprocal of the interval:
  // 0.04 gives 25.
  if (seconds > 0) {
    sampleInterval = seconds;
    sampleRate = 1.0 / seconds;
  }
}

void FootageMotionFilter_FIR::SetReferenceDirection(const Eigen::Vector3d& v) {
  // Moves v through the inverse of referenceRotation. A later SetStabType with type 1, 2, 5, 6 or
  // 7 overwrites this vector, so set the type first.
  referenceDirection = referenceRotation.conjugate() * v;
  directions.clear();
}

// Only the rotated reference vector is kept, not the orientation itself. The reference must
// therefore be final before samples arrive, as a change afterwards cannot be applied to them.
void FootageMotionFilter_FIR::AddSample(const Eigen::Quaterniond& q, double t, double limitKey) {
  directions.push_back(q.conjugate() * referenceDirection);
  times.push_back(t);
  if (limitKey > 0) limits.push_back(AngleLimitForKey(limitKey));
}

// Needs boundary to be set for every type, since the deviation is read before the branch. No
// unsmoothed copy is kept, so a second call starts from whatever the first left in directions.
void FootageMotionFilter_FIR::Process() {
  const double degrees = boundary->MaxDeviation() * 180.0 / kPi;
  if (stabType >= 5 && stabType <= 7) {
    SmoothDirectionsSoftLimited(directions, 5.0, 1);
  } else {
    // The deviation is raised to at least 10 degrees: 0.1 rad is about 5.7 and becomes 10, while
    // 0.35 rad passes as about 20.
    const double cone = degrees < 10 ? 10.0 : degrees;
    SmoothDirectionsSoftLimited(directions, cone, 450);
  }
}

// Interpolates strictly inside the sampled time span and holds the first or last direction outside
// it. Returns false, with out unwritten, when there is no sample. For times 0, 0.04, 0.08 and t =
// 0.05, i is 1 and f is 0.25.
bool FootageMotionFilter_FIR::InterpolateDirection(Eigen::Vector3d& out, double t) const {
  // The two lists have one entry per sample; read only what both hold.
  const int n = static_cast<int>(std::min(directions.size(), times.size()));
  if (n == 0) return false;
  if (times[0] < t && t < times[static_cast<std::size_t>(n) - 1]) {
    const int i = BisectInterval(times, n, t);
    const double f = (t - times[static_cast<std::size_t>(i)]) / GuardedSpan(times, i);
    SlerpUnitVector(directions[static_cast<std::size_t>(i)],
                    directions[static_cast<std::size_t>(i) + 1], out, f);
  } else {
    // Indexes n - 1 instead of calling back(), because directions may be longer than times.
    out = t <= times[0] ? directions.front() : directions[static_cast<std::size_t>(n) - 1];
  }
  return true;
}

// Type 0 needs no samples and yields identity. Status 2 means no direction was available, and out
// is then left unwritten.
int FootageMotionFilter_FIR::EvaluateMatrix(Eigen::Matrix3d& out, double t) {
  if (stabType == 0) {
    out.setIdentity();
    return 0;
  }
  Eigen::Vector3d d;
  if (!InterpolateDirection(d, t)) return 2;
  // Free footage looks along the smoothed direction with its elevation, as type 2.
  const int withElevation = (stabType == 1 || stabType == 7) ? 0 : 1;
  AzimuthElevationMatrix(out, d, withElevation);
  return 0;
}

int FootageMotionFilter_FIR::EvaluateQuaternion(Eigen::Quaterniond& out, double t) {
  Eigen::Matrix3d m;
  const int status = EvaluateMatrix(m, t);
  // Written only on success, so a caller's preset value survives status 2.
  if (status == 0) out = Eigen::Quaterniond(m);
  return status;
}

void FootageMotionFilter_FIR::ClearSamples() {
  directions.clear();
  extraValues.clear();
  FootageFilterBase_FIR::ClearSamples();
}

// Hands the caller a calloc block to release with free, and returns its size in bytes. If
// allocation fails it returns 0 and leaves *out alone.
int FootageMotionFilter_FIR::SerializeState(uint8_t** out) {
  const int nD = static_cast<int>(directions.size());
  const int nE = static_cast<int>(extraValues.size());
  const int nT = static_cast<int>(times.size());
  // Reserves four doubles per direction and per extra value, though three and one are written.
  // With 2 directions, 2 times and no extras, size is 416 while the data ends at byte 164; the
  // rest stays zero.
  const int size = (nT + 4 * (nD + nE)) * 8 + kReservedBytes;
  auto* b = static_cast<uint8_t*>(std::calloc(static_cast<std::size_t>(size), 1));
  if (b == nullptr) return 0;
  Put<int32_t>(b, 0, size);
  Put<int32_t>(b, 4, nD);
  Put<int32_t>(b, 8, nE);
  Put<int32_t>(b, 12, nT);
  for (int k = 0; k < 3; ++k) Put(b, 16 + 8 * k, referenceDirection[k]);
  // Eigen's coeffs() order is x, y, z, w, unlike its constructor. DeserializeState reads back in
  // the same order.
  for (int k = 0; k < 4; ++k) Put(b, 40 + 8 * k, referenceRotation.coeffs()[k]);
  Put(b, 72, angleSetting);
  Put(b, 80, sampleInterval);
  Put(b, 88, sampleRate);
  Put<int32_t>(b, 96, stabType);
  std::size_t at = kHeaderBytes;
  for (const Eigen::Vector3d& d : directions)
    for (int k = 0; k < 3; ++k, at += 8) Put(b, at, d[k]);
  for (double v : extraValues) Put(b, at, v), at += 8;
  for (double v : times) Put(b, at, v), at += 8;
  *out = b;
  return size;
}

// Mirrors the offsets and list order of SerializeState, so both must change together. Null returns
// 0 and changes nothing; otherwise the size stored in the block is returned. The raw, smoothed and
// limits lists are not in the block and keep their contents.
int FootageMotionFilter_FIR::DeserializeState(const uint8_t* b) {
  if (b == nullptr) return 0;
  const int size = Get<int32_t>(b, 0);
  const int nD = Get<int32_t>(b, 4);
  const int nE = Get<int32_t>(b, 8);
  const int nT = Get<int32_t>(b, 12);
  for (int k = 0; k < 3; ++k) referenceDirection[k] = Get<double>(b, 16 + 8 * k);
  for (int k = 0; k < 4; ++k) referenceRotation.coeffs()[k] = Get<double>(b, 40 + 8 * k);
  angleSetting = Get<double>(b, 72);
  sampleInterval = Get<double>(b, 80);
  sampleRate = Get<double>(b, 88);
  stabType = Get<int32_t>(b, 96);
  directions.resize(static_cast<std::size_t>(nD));
  extraValues.resize(static_cast<std::size_t>(nE));
  times.resize(static_cast<std::size_t>(nT));
  std::size_t at = kHeaderBytes;
  for (Eigen::Vector3d& d : directions)
    for (int k = 0; k < 3; ++k, at += 8) d[k] = Get<double>(b, at);
  for (double& v : extraValues) v = Get<double>(b, at), at += 8;
  for (double& v : times) v = Get<double>(b, at), at += 8;
  return size;
}

}  // namespace cor
