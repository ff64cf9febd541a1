/*
 * Turns a clip's camera orientation samples into a smoothed view path and answers with the view
 * rotation at a time. One filter boils each sample down to a direction and builds a look-at
 * rotation on query; the other smooths whole orientations and picks its axis by mode. Both take
 * the room for smoothing from the base's extents and limits, so the viewport and mode have to be
 * set before the samples are run. The order of calls is samples, then Run, then queries. Snapshots
 * are byte records, low byte first, that begin with the base's 64 bytes and go on with counts,
 * settings and arrays.
 */
#include "cormedia_gyro/footage_filters.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "gyrostab/footage/footage_filters.h"
#include "gyrostab/orientation.h"
#include "gyrostab/orientation_windows.h"
#include "gyrostab/vector_kernels.h"
#include "gyrostab/view_direction.h"

namespace cormedia {
namespace {

// Degrees times kDeg give radians, and dividing by it gives degrees again. The filters keep
// extents and limits in degrees, while the geometry calls take and return radians.
constexpr double kDeg = 3.141592653589793 / 180.0;

// The geometry in degrees: S (extent on the sphere), P (projected), W (scaled).
double S(double r, double d, double a) { return cor::Stabilizer::CalcRenderFovAdjust(d, a * kDeg, r) / kDeg; }
// The arguments stand in another order than in S: the radius comes last here and first there. As
// all are doubles, a mix-up compiles without a word.
double P(double d, double a, double r) { return cor::Stabilizer::PlaneFovFromShiftedViewer(d, a * kDeg, r) / kDeg; }
double W(double a, double k) { return cor::Stabilizer::ScaleFovTangent(a * kDeg, k) / kDeg; }

// Writes the low byte first whatever the host's byte order: 0x01020304 becomes 04 03 02 01. Going
// byte by byte also lets the arrays start at offsets that are no multiple of 8, such as 164 and
// 236.
void PutU32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
std::uint32_t GetU32(const std::uint8_t* p) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}
// Stores the bit pattern, so that a negative zero or a not-a-number value comes back unchanged.
void PutDouble(std::uint8_t* p, double d) {
  const auto v = std::bit_cast<std::uint64_t>(d);
  for (int i = 0; i < 8; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
double GetDouble(const std::uint8_t* p) {
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return std::bit_cast<double>(v);
}
void PutVector(std::uint8_t* p, const Eigen::Vector3d& v) {
  for (int i = 0; i < 3; ++i) PutDouble(p + 8 * i, v[i]);
}
Eigen::Vector3d GetVector(const std::uint8_t* p) { return {GetDouble(p), GetDouble(p + 8), GetDouble(p + 16)}; }
// Eigen's coeffs() runs x, y, z, w, and that is the order in the record.
void PutQuaternion(std::uint8_t* p, const Eigen::Quaterniond& q) {
  for (int i = 0; i < 4; ++i) PutDouble(p + 8 * i, q.coeffs()[i]);
}
// Eigen's constructor takes w first, hence the read at byte 24 ahead of those at 0, 8 and 16.
Eigen::Quaterniond GetQuaternion(const std::uint8_t* p) {
  return Eigen::Quaterniond(GetDouble(p + 24), GetDouble(p), GetDouble(p + 8), GetDouble(p + 16));
}

// The bytes the counts of a snapshot need, or max when they overflow.
std::size_t Needed(std::size_t head, std::uint64_t a, std::uint64_t sizeA, std::uint64_t b, std::uint64_t sizeB,
                   std::uint64_t c, std::uint64_t sizeC) {
  // The sum is taken in 128 bits, as counts read from a buffer could wrap a narrower product and
  // slip under the length test. Two directions and two times after a head of 164 need 164 + 2 · 24
  // + 2 · 8 = 228 bytes.
  const unsigned __int128 n = static_cast<unsigned __int128>(head) + static_cast<unsigned __int128>(a) * sizeA +
                              static_cast<unsigned __int128>(b) * sizeB + static_cast<unsigned __int128>(c) * sizeC;
  if (n > std::numeric_limits<std::uint32_t>::max()) return std::numeric_limits<std::size_t>::max();
  return static_cast<std::size_t>(n);
}

}  // namespace

// ---- base ----

bool FootageFilterBase_FIR::SetViewPort(double vExtent, double hExtent, double vLimit, double hLimit) {
  // Takes the extents first and the limits after them, vertical before horizontal, and stores them
  // unchecked. wideMode, fullRange and diagonalExtent stay as they were.
  verticalExtent = vExtent;
  horizontalExtent = hExtent;
  verticalLimit = vLimit;
  horizontalLimit = hLimit;
  return true;
}

// Both extents have to lie strictly below their limits; one that equals its limit fails. After a
// false result the members no longer hold the projected extents, as they are changed before the
// return.
bool FootageFilterBase_FIR::CheckProjectedViewPort(double d, double vAngle, double hAngle, double r, double vLimit,
                                                   double hLimit) {
  verticalLimit = vLimit;
  horizontalLimit = hLimit;
  verticalExtent = P(d, vAngle, r);
  horizontalExtent = P(d, hAngle, r);
  if (verticalExtent < verticalLimit && horizontalExtent < horizontalLimit) return true;
  verticalExtent = verticalLimit - 10.0;
  horizontalExtent = horizontalExtent - 10.0;
  return false;
}

// In wide mode the horizontal limit is an input that must have been set before, while the narrow
// branch overwrites it with 125. A switch from narrow to wide therefore needs the limit set again.
bool FootageFilterBase_FIR::UpdateViewPort(double r, double d, double vAngle, double aspect) {
  if (wideMode) {
    verticalLimit = 185.0;
    verticalExtent = S(r, d, vAngle);
    horizontalExtent = S(r, d, W(vAngle, aspect));
    // With the half height as 1, the half width is the aspect and the half diagonal sqrt(aspect² +
    // 1): for 16:9 that is about 2.04. LimitAngle later draws on this diagonal.
    diagonalExtent = S(r, d, W(vAngle, std::sqrt(aspect * aspect + 1.0)));
    return diagonalExtent < 185.0 && diagonalExtent < horizontalLimit;
  }
  verticalLimit = 125.0;
  horizontalLimit = 125.0;
  verticalExtent = S(r, d, vAngle);
  horizontalExtent = S(r, d, W(vAngle, aspect));
  if (verticalExtent < 125.0 && horizontalExtent < 125.0) return true;
  // Both extents become 124.9, which leaves 0.1 degrees of room; the direction filter's
  // DeviationLimit then falls back on its floor of 10.
  verticalExtent = verticalLimit - 0.1;
  horizontalExtent = verticalLimit - 0.1;
  return false;
}

bool FootageFilterBase_FIR::CheckSphereViewPort(double r, double d, double vAngle, double hAngle, double vLimit,
                                                double hLimit) {
  verticalLimit = vLimit;
  horizontalLimit = hLimit;
  verticalExtent = S(r, d, vAngle);
  horizontalExtent = S(r, d, hAngle);
  // Written as a negation so that an extent that is not a number also ends up here. One extent at
  // or over its limit lowers both: 130 and 90 against limits of 125 become 120 and 80.
  if (!(verticalExtent < verticalLimit && horizontalExtent < horizontalLimit)) {
    verticalExtent -= 10.0;
    horizontalExtent -= 10.0;
  }
  return true;
}

// Bytes 0 to 7 and 42 to 47 are not written. In the derived filters' snapshots they are zero
// thanks to calloc; in a buffer handed to the base they keep what the caller had there.
void FootageFilterBase_FIR::WriteBaseRecord(std::uint8_t* p) const {
  PutDouble(p + 8, verticalLimit);
  PutDouble(p + 16, horizontalLimit);
  PutDouble(p + 24, verticalExtent);
  PutDouble(p + 32, horizontalExtent);
  p[40] = wideMode;
  p[41] = spareFlag;
  PutDouble(p + 48, fullRange);
  PutDouble(p + 56, diagonalExtent);
}

// Reads up to byte 63 without a length test, so the callers have to check the length first.
void FootageFilterBase_FIR::ReadBaseRecord(const std::uint8_t* p) {
  verticalLimit = GetDouble(p + 8);
  horizontalLimit = GetDouble(p + 16);
  verticalExtent = GetDouble(p + 24);
  horizontalExtent = GetDouble(p + 32);
  wideMode = p[40];
  spareFlag = p[41];
  fullRange = GetDouble(p + 48);
  diagonalExtent = GetDouble(p + 56);
}

// Here the caller supplies the buffer, and a null one just asks for the size. The derived filters
// differ: they allocate the block themselves and replace the caller's pointer.
int FootageFilterBase_FIR::SaveSnapshot(std::uint8_t** buffer) {
  if (buffer && *buffer) WriteBaseRecord(*buffer);
  return 64;
}

int FootageFilterBase_FIR::RestoreSnapshot(const std::uint8_t* buffer, std::size_t length) {
  if (!buffer || length < 64) return 0;
  ReadBaseRecord(buffer);
  return 64;
}

std::size_t FootageFilterBase_FIR::StatedSize(const std::uint8_t*) const { return 64; }

// Takes the length from the record itself. For the derived filters that is the field at byte 64,
// so the caller must know that at least 68 bytes are readable.
int FootageFilterBase_FIR::RestoreSnapshot(const std::uint8_t* buffer) {
  if (!buffer) return 0;
  return RestoreSnapshot(buffer, StatedSize(buffer));
}

std::size_t FootageMotionFilter_FIR::StatedSize(const std::uint8_t* buffer) const { return GetU32(buffer + 64); }
std::size_t FootageMotionOrientFilter_FIR::StatedSize(const std::uint8_t* buffer) const {
  return GetU32(buffer + 64);
}

// ---- motion filter ----

void FootageMotionFilter_FIR::SetMode(int m) {
  // Stored directions were made with the old reference and would not fit the new one, so samples
  // and times go. The mode has to be set before samples are added.
  mode = m;
  cor::ReferenceDirectionForType(m, reference);
  directions.clear();
  times.clear();
}

// The negated test turns away zero, negative and not-a-number intervals alike; the result is then
// 0 and the old interval stays. An interval of 0.005 gives a rate of 200.
double FootageMotionFilter_FIR::SetSampleInterval(double seconds) {
  if (!(seconds > 0)) return 0.0;
  sampleInterval = seconds;
  sampleRate = 1.0 / seconds;
  return sampleRate;
}

// Brings v into the frame of referenceOrientation, and drops the samples for the same reason as
// SetMode.
double FootageMotionFilter_FIR::SetReference(const Eigen::Vector3d& v) {
  reference = referenceOrientation.conjugate() * v;
  directions.clear();
  times.clear();
  return reference.z();
}

// Only the reference direction seen through the inverse of q is kept, so roll about that direction
// is lost. The two pushes keep both lists index for index, and times have to rise for the later
// bisection.
void FootageMotionFilter_FIR::AddSample(const Eigen::Quaterniond& q, double t) {
  directions.push_back(q.conjugate() * reference);
  times.push_back(t);
}

// In degrees: the smaller of the two gaps between limit and extent, but no less than 10. Limits of
// 125 with extents of 90 and 60 leave gaps of 35 and 65, which gives 35.
double FootageMotionFilter_FIR::DeviationLimit() const {
  if (mode >= 5 && mode <= 7) return 5.0;
  return std::max(10.0, std::min(horizontalLimit - horizontalExtent, verticalLimit - verticalExtent));
}

// Smooths the directions in place, so a second call smooths the result of the first further. Modes
// 5 to 7 get one pass and a bound of 5 degrees.
void FootageMotionFilter_FIR::Run() {
  const int passes = (mode >= 5 && mode <= 7) ? 1 : 450;
  cor::SmoothDirectionsSoftLimited(directions, DeviationLimit(), passes);
}

void FootageMotionFilter_FIR::GetRotationAt(Eigen::Matrix3d& out, double t) {
  // The smaller count is used so that a restored record with unequal lists cannot lead to an index
  // past either end.
  const std::size_t n = std::min(directions.size(), times.size());
  // Free footage follows no direction, and an empty filter has none: the
  // view stays as the stabiliser gives it.
  if (mode == 0 || mode == 4 || n == 0) {
    out.setIdentity();
    return;
  }
  Eigen::Vector3d d;
  // The strict bounds guarantee a sample on both sides of t, which directions[i + 1] needs. At the
  // first or last time and beyond, the end direction is held.
  if (n >= 2 && times[0] < t && t < times[n - 1]) {
    const auto i = static_cast<std::size_t>(cor::BisectInterval(times, static_cast<int>(n), t));
    // For samples at 1.00 and 1.04 a query at 1.01 gives f = 0.25, a quarter of the way from
    // directions[i] to the next.
    const double f = (t - times[i]) / cor::GuardedSpan(times, static_cast<int>(i));
    cor::SlerpUnitVector(directions[i], directions[i + 1], d, f, cor::AnglePrecision::kSingle);
  } else {
    d = directions[t <= times[0] ? 0 : n - 1];
  }
  cor::AzimuthElevationMatrix(out, d, mode != 1 && mode != 7, cor::AnglePrecision::kSingle);
}

void FootageMotionFilter_FIR::GetOrientationAt(Eigen::Quaterniond& out, double t) {
  Eigen::Matrix3d m;
  GetRotationAt(m, t);
  out = Eigen::Quaterniond(m);
}

// Hands the caller a block from calloc, to be released with std::free. If the allocation fails,
// the caller's pointer becomes null and the result is 0.
int FootageMotionFilter_FIR::SaveSnapshot(std::uint8_t** buffer) {
  if (!buffer) return 0;
  // More than the arrays take up: they fill 164 + 24 bytes a direction + 8 a spare value + 8 a
  // time. For 100 directions and times that is 3364 of 4240 bytes, and the zeroed rest counts in
  // the size at byte 64.
  const std::size_t total = 240 + 32 * (directions.size() + spareValues.size()) + 8 * times.size();
  auto* p = static_cast<std::uint8_t*>(std::calloc(total, 1));
  *buffer = p;
  if (!p) return 0;
  WriteBaseRecord(p);
  PutU32(p + 64, static_cast<std::uint32_t>(total));
  PutU32(p + 68, static_cast<std::uint32_t>(directions.size()));
  PutU32(p + 72, static_cast<std::uint32_t>(spareValues.size()));
  PutU32(p + 76, static_cast<std::uint32_t>(times.size()));
  PutVector(p + 80, reference);
  PutQuaternion(p + 104, referenceOrientation);
  PutDouble(p + 136, spareAngle);
  PutDouble(p + 144, sampleInterval);
  PutDouble(p + 152, sampleRate);
  PutU32(p + 160, static_cast<std::uint32_t>(mode));
  std::uint8_t* q = p + 164;
  for (const Eigen::Vector3d& d : directions) PutVector(q, d), q += 24;
  for (double v : spareValues) PutDouble(q, v), q += 8;
  for (double t : times) PutDouble(q, t), q += 8;
  return static_cast<int>(total);
}

int FootageMotionFilter_FIR::RestoreSnapshot(const std::uint8_t* buffer, std::size_t length) {
  if (!buffer || length < 164) return 0;
  const std::uint32_t nd = GetU32(buffer + 68), ns = GetU32(buffer + 72), nt = GetU32(buffer + 76);
  // The counts are checked before a member is touched, so a rejected buffer leaves the filter as
  // it was. The test is against the bytes the arrays need, so a block cut short within its zero
  // tail still loads.
  if (Needed(164, nd, 24, ns, 8, nt, 8) > length) return 0;
  ReadBaseRecord(buffer);
  reference = GetVector(buffer + 80);
  referenceOrientation = GetQuaternion(buffer + 104);
  spareAngle = GetDouble(buffer + 136);
  sampleInterval = GetDouble(buffer + 144);
  sampleRate = GetDouble(buffer + 152);
  mode = static_cast<int>(GetU32(buffer + 160));
  const std::uint8_t* q = buffer + 164;
  // The arrays follow one another without markers, so this order has to match SaveSnapshot's.
  directions.resize(nd);
  for (Eigen::Vector3d& d : directions) d = GetVector(q), q += 24;
  spareValues.resize(ns);
  for (double& v : spareValues) v = GetDouble(q), q += 8;
  times.resize(nt);
  for (double& t : times) t = GetDouble(q), q += 8;
  // This is the size stated in the record, tail included, and not the number of bytes read.
  return static_cast<int>(GetU32(buffer + 64));
}

// ---- orientation filter ----

double FootageMotionOrientFilter_FIR::SetSampleInterval(double seconds) {
  if (!(seconds > 0)) return 0.0;
  sampleInterval = seconds;
  sampleRate = 1.0 / seconds;
  return sampleRate;
}

// Stores the inverse orientation in raw and leaves working alone: new samples show up in queries
// only after Run.
void FootageMotionOrientFilter_FIR::AddSample(const Eigen::Quaterniond& q, double t) {
  raw.push_back(q.conjugate());
  times.push_back(t);
}

void FootageMotionOrientFilter_FIR::ClearSamples() {
  working.clear();
  raw.clear();
  times.clear();
  lockDirections.clear();
}

// In radians. With a full range of 185 and a diagonal of 165, half of the 20 degrees left is 10,
// or about 0.175. Outside wide mode the fixed 0.05 is about 2.9 degrees.
double FootageMotionOrientFilter_FIR::LimitAngle() const {
  return wideMode ? (fullRange - diagonalExtent) / 2.0 * kDeg : 0.05;
}

void FootageMotionOrientFilter_FIR::Run() {
  // Starts again from the raw samples, so repeated runs do not pile up, unlike the direction
  // filter's.
  working = raw;
  lockDirections.clear();
  const double x = LimitAngle();
  // The bound is split between the two stages, 0.6 for the window mean and 0.4 for the passes
  // after it. Modes 0 and 5 to 7 keep the raw orientations.
  if (mode >= 1 && mode <= 4 && working.size() >= 2) {
    AverageOrientationWindow(working, 0.6 * x, 35);
    SmoothOrientationPath(working, 0.4 * x, 100);
  }
  // Has to follow the smoothing, as the lock directions are derived from the smoothed path.
  if (mode == 2) lockDirections = cor::ProcessLockPath(working, reference, lockThreshold, gapLimit);
}

void FootageMotionOrientFilter_FIR::GetOrientationAt(Eigen::Quaterniond& out, double t) {
  if (mode == 0) {
    out = Eigen::Quaterniond::Identity();
    return;
  }
  // Leaves out untouched, so a caller has to give it a value first, as GetRotationAt does with the
  // identity.
  if (working.empty()) return;
  Eigen::Quaterniond q;
  Eigen::Vector3d l(0, 1, 0);
  if (!lockDirections.empty())
    cor::InterpolateOrientation(working, times, &lockDirections, t, q, &l);
  else if (cor::InterpolateOrientation(working, times, nullptr, t, q, nullptr) != 0)
    return;
  // The constructor takes w first, so this is a half turn about z put before the smoothed
  // orientation. No look-at is built in this mode.
  if (mode == 4) {
    out = q * Eigen::Quaterniond(0, 0, 0, 1);
    return;
  }
  // The reference axis is left for mode 3 and for values outside 0 to 7; the other modes replace
  // it with a fixed axis.
  Eigen::Vector3d a = reference;
  if (mode >= 5 && mode <= 7)
    a = Eigen::Vector3d(0, 0, 1);
  else if (mode == 1 || mode == 2)
    a = Eigen::Vector3d(1, 0, 0);
  const Eigen::Vector3d v = q * a;
  Eigen::Matrix3d m;
  // In mode 2 the interpolated lock direction serves as the up vector. Without lock directions l
  // is still (0, 1, 0).
  if (mode == 2)
    cor::LookAtMatrix(m, v, l);
  else
    cor::LookAtMatrixLevelledWithFallback(m, v, Eigen::Vector3d::UnitZ(), up, l, mode != 1 && mode != 7,
                                          lockThreshold);
  out = Eigen::Quaterniond(m);
}

void FootageMotionOrientFilter_FIR::GetRotationAt(Eigen::Matrix3d& out, double t) {
  Eigen::Quaterniond q = Eigen::Quaterniond::Identity();
  GetOrientationAt(q, t);
  out = q.toRotationMatrix();
}

int FootageMotionOrientFilter_FIR::SaveSnapshot(std::uint8_t** buffer) {
  if (!buffer) return 0;
  // The head takes 236 bytes, so 116 zero bytes remain behind the arrays. As in the direction
  // filter, the caller frees the block with std::free.
  const std::size_t total = 352 + 32 * (working.size() + raw.size()) + 8 * times.size();
  auto* p = static_cast<std::uint8_t*>(std::calloc(total, 1));
  *buffer = p;
  if (!p) return 0;
  WriteBaseRecord(p);
  PutU32(p + 64, static_cast<std::uint32_t>(total));
  PutU32(p + 68, static_cast<std::uint32_t>(working.size()));
  PutU32(p + 72, static_cast<std::uint32_t>(raw.size()));
  PutU32(p + 76, static_cast<std::uint32_t>(times.size()));
  // Bytes 104 to 135 stay zero; the direction filter's record has its reference orientation there.
  // That keeps spareAngle at byte 136 in both layouts.
  PutVector(p + 80, reference);
  PutDouble(p + 136, spareAngle);
  PutVector(p + 144, axisA);
  PutVector(p + 168, up);
  PutVector(p + 192, axisB);
  PutDouble(p + 216, sampleInterval);
  PutDouble(p + 224, sampleRate);
  PutU32(p + 232, static_cast<std::uint32_t>(mode));
  std::uint8_t* q = p + 236;
  for (const Eigen::Quaterniond& o : working) PutQuaternion(q, o), q += 32;
  for (const Eigen::Quaterniond& o : raw) PutQuaternion(q, o), q += 32;
  for (double t : times) PutDouble(q, t), q += 8;
  return static_cast<int>(total);
}

int FootageMotionOrientFilter_FIR::RestoreSnapshot(const std::uint8_t* buffer, std::size_t length) {
  if (!buffer || length < 236) return 0;
  const std::uint32_t nw = GetU32(buffer + 68), nr = GetU32(buffer + 72), nt = GetU32(buffer + 76);
  if (Needed(236, nw, 32, nr, 32, nt, 8) > length) return 0;
  ReadBaseRecord(buffer);
  reference = GetVector(buffer + 80);
  spareAngle = GetDouble(buffer + 136);
  axisA = GetVector(buffer + 144);
  up = GetVector(buffer + 168);
  axisB = GetVector(buffer + 192);
  sampleInterval = GetDouble(buffer + 216);
  sampleRate = GetDouble(buffer + 224);
  mode = static_cast<int>(GetU32(buffer + 232));
  const std::uint8_t* q = buffer + 236;
  working.resize(nw);
  for (Eigen::Quaterniond& o : working) o = GetQuaternion(q), q += 32;
  raw.resize(nr);
  for (Eigen::Quaterniond& o : raw) o = GetQuaternion(q), q += 32;
  times.resize(nt);
  for (double& t : times) t = GetDouble(q), q += 8;
  // Lock directions are not in the record, and the old ones belong to another path. Until Run is
  // called again, mode 2 uses (0, 1, 0).
  lockDirections.clear();
  return static_cast<int>(GetU32(buffer + 64));
}

// ---- path kernels ----

void AverageOrientationWindow(std::vector<Eigen::Quaterniond>& q, double y, int w) {
  const int n = static_cast<int>(q.size());
  if (n == 0) return;
  // Shrinks the window to what the path can hold: w = 35 gives c = 35 for 100 samples but 9 for
  // 10. Fewer than six samples give 3 or less and stay unchanged.
  const int c = 2 * std::min(w / 2, n / 2 - 1) + 1;
  if (c <= 3) return;
  const int h = c / 2;
  // The means must come from the unsmoothed samples, while q is overwritten as the loops go.
  const std::vector<Eigen::Quaterniond> input = q;
  auto outer = [&](int i) -> Eigen::Matrix4d {
    const Eigen::Vector4d v = input[static_cast<std::size_t>(i)].coeffs();
    // The product is the same for v and -v, so two quaternions of opposite sign for one rotation
    // add up instead of cancelling.
    return v * v.transpose();
  };
  Eigen::Matrix4d sum = Eigen::Matrix4d::Zero();
  // Samples 1 .. h: the means of samples 0 .. 2j - 1.
  for (int j = 1; j <= h; ++j) {
    sum += outer(2 * j - 2) + outer(2 * j - 1);
    q[static_cast<std::size_t>(j)] =
        cor::LimitDeviation(cor::AverageQuaternion(sum), input[static_cast<std::size_t>(j)], y);
  }
  // Samples h + 1 .. n - h - 2: the 2h samples j - h + 1 .. j + h. The sum
  // holds 0 .. 2h - 1 here.
  int first = 0, last = 2 * h - 1;
  // The running sum adds and drops matrices instead of summing 2h anew for each sample. With n =
  // 100 and h = 17, j runs from 18 to 81 and the window from samples 2 .. 35 to 65 .. 98.
  for (int j = h + 1; j < n - h - 1; ++j) {
    while (last < j + h) sum += outer(++last);
    while (first < j - h + 1) sum -= outer(first++);
    q[static_cast<std::size_t>(j)] =
        cor::LimitDeviation(cor::AverageQuaternion(sum), input[static_cast<std::size_t>(j)], y);
  }
  // The last h + 1 samples keep their orientation.
}

void SmoothOrientationPath(std::vector<Eigen::Quaterniond>& q, double y, int p) {
  const std::vector<Eigen::Quaterniond> reference = q;
  // The copy taken on entry stays fixed as the reference while q changes. The cap is at least 0.1:
  // a y of 0.02 is raised to it.
  cor::SmoothOrientationsCapped(q, reference, {}, std::max(0.1, y), p);
}

// Codes other than 0 and 1 give a null pointer, which the caller has to test for.
std::shared_ptr<FootageFilterBase_FIR> CreateFootageFirFilter(int code) {
  if (code == 0) return std::make_shared<FootageMotionFilter_FIR>();
  if (code == 1) return std::make_shared<FootageMotionOrientFilter_FIR>();
  return nullptr;
}

}  // namespace cormedia
