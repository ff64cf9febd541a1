// The orientation store of GyroStabilizerImpl and its serialized buffer.
#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "cormedia_gyro/gyro_stabilizer.h"
#include "gyrostab/batch_lookup.h"

namespace cormedia::Stabilizer {
namespace {

// Writes the lowest byte first by shifting, so the buffer does not depend on the byte order of the
// machine.
void PutU64(unsigned char* p, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}
std::uint64_t GetU64(const unsigned char* p) {
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}
// Goes through an unsigned value so that negative numbers keep their bit pattern byte by byte.
void PutI32(unsigned char* p, int v) {
  const auto u = static_cast<std::uint32_t>(v);
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(u >> (8 * i));
}
int GetI32(const unsigned char* p) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | p[i];
  return static_cast<int>(v);
}
void PutDouble(unsigned char* p, double d) { PutU64(p, std::bit_cast<std::uint64_t>(d)); }
double GetDouble(const unsigned char* p) { return std::bit_cast<double>(GetU64(p)); }

// The first 32 bytes of a buffer: a is the number of orientations and b the number of times. Three
// 32-bit integers follow, at offsets 32, 36 and 40.
struct Header {
  std::uint64_t magic, total, a, b;
};

// The header when the buffer is well formed: magic 20100, counts whose byte
// size neither overflows nor leaves an int, total = (B + 4 A) * 8 + 44,
// (with a length) the whole block inside it, and every sample time a finite
// number (the lookups place a time between its neighbours).
bool ReadHeader(const StabilizerBuffer* buffer, std::size_t length, Header& h) {
  if (!buffer || length < kStabilizerBufferHeader) return false;
  const auto* p = reinterpret_cast<const unsigned char*>(buffer);
  h = {GetU64(p), GetU64(p + 8), GetU64(p + 16), GetU64(p + 24)};
  if (h.magic != kStabilizerBufferMagic) return false;
  constexpr std::uint64_t kMax = INT_MAX;
  // Bounding the counts before the multiplication keeps the sum below from wrapping. As an
  // example, a = 2 and b = 2 need (2 + 8) * 8 + 44 = 124 bytes.
  if (h.a > kMax / 32 || h.b > kMax / 8) return false;
  const std::uint64_t need = (h.b + 4 * h.a) * 8 + kStabilizerBufferHeader;
  if (need != h.total || need > kMax || need > length) return false;
  // The times start after the orientations, which take 32 bytes each.
  const unsigned char* t = p + kStabilizerBufferHeader + 32 * h.a;
  for (std::uint64_t i = 0; i < h.b; ++i, t += 8)
    if (!std::isfinite(GetDouble(t))) return false;
  return true;
}

}  // namespace

// Interpolates along the shorter arc: for a negative dot product k1 changes sign, as q and -q are
// the same rotation. The result is not normalised here, so the callers do it.
Eigen::Quaterniond GyroStabilizerImpl::Slerp(const Eigen::Quaterniond& q0, const Eigen::Quaterniond& q1, double u) {
  const double d = q0.coeffs().dot(q1.coeffs());
  double k0, k1;
  // For nearly equal rotations sin(theta) goes to zero, and the division below would break down;
  // plain linear weights replace it.
  if (std::fabs(d) >= 0.9999999999999998) {
    k0 = 1.0 - u;
    k1 = u;
  } else {
    const double theta = std::acos(std::fabs(d));
    const double s = std::sin(theta);
    k0 = std::sin((1.0 - u) * theta) / s;
    k1 = std::sin(u * theta) / s;
  }
  if (d < 0) k1 = -k1;
  Eigen::Quaterniond r;
  r.coeffs() = k0 * q0.coeffs() + k1 * q1.coeffs();
  return r;
}

// Finds the start of the interval that holds t within [lo, hi), or -1 for an empty range or a
// negative lo. For times 0, 1, 2, 3 and t = 1.5 it returns 1. A t before the range gives lo, and a
// t past the end gives hi - 2 when there are two or more entries, so callers can still read the
// next index.
int GyroStabilizerImpl::Bisect(double t, int lo, int hi) const {
  if (lo < 0 || lo >= hi) return -1;
  int a = lo, b = hi - 1;
  int m = (lo + hi - 1) / 2;
  while (a + 1 < b) {
    if (t < times[static_cast<std::size_t>(m)])
      b = m;
    else
      a = m;
    m = (a + b) / 2;
  }
  return a;
}

// Each call counts, but only some are kept: with storeSkip 3, outputs 0, 3 and 6 enter the store,
// and 0 keeps them all. Orientation and time are pushed and popped as a pair so that their indexes
// stay matched.
void GyroStabilizerImpl::Store(const Eigen::Quaterniond& q, double t) {
  const auto skip = static_cast<unsigned int>(storeSkip);
  if (skip == 0 || static_cast<unsigned int>(outputCount) % skip == 0) {
    orientations.push_back(q);
    times.push_back(t);
    if (static_cast<long long>(orientations.size()) > storeLimit) {
      orientations.pop_front();
      times.pop_front();
    }
    if (stillWindow.enabled()) {
      // The window takes q before the mark is computed, so the mark includes the present sample.
      stillWindow.Push(q);
      stillMarks.push_back(IsStill() ? 1 : 0);
      if (static_cast<long long>(stillMarks.size()) > storeLimit) stillMarks.pop_front();
    }
  }
  ++outputCount;
}

int GyroStabilizerImpl::GetQuaternion(Eigen::Quaterniond& out, double t) {
  // A time that is not finite has no place in the store: answered as an
  // empty store is.
  if (times.empty() || !std::isfinite(t)) {
    out = mainRotation;
    return -1;
  }
  const int n = static_cast<int>(times.size());
  // The store may have shrunk or been replaced since the last lookup, so the remembered index is
  // brought back into range first.
  const int c = std::clamp(lookupCursor, 0, n - 1);
  lookupCursor = c;
  const double tc = times[static_cast<std::size_t>(c)];
  int e;
  if (t < tc) {
    // The estimate saturates at the store's bounds (a far time would
    // overflow an int; a bound that is not a number takes the store's).
    const double lo = std::floor(c - (tc - t) * storeRate) - 1.0;
    e = Bisect(t, !(lo > 0.0) ? 0 : static_cast<int>(lo), std::min(n, c));
  } else if (forwardLookup) {
    const double hi = std::ceil(c + (t - tc) * storeRate) + 1.0;
    e = Bisect(t, c, !(hi < n) ? n : static_cast<int>(hi));
  } else {
    // Without forwardLookup a linear scan takes the first time at or after t. If there is none, e
    // stays n - 1 and the last orientation is the answer.
    e = n - 1;
    for (int k = c; k < n; ++k)
      if (times[static_cast<std::size_t>(k)] >= t) {
        e = k - 1;
        break;
      }
  }
  const int m = static_cast<int>(orientations.size());
  // Orientations and times of a loaded buffer may differ in number: the
  // interpolation needs both entries of both.
  if (m <= 0 || e >= m - 1 || e >= n - 1) {
    out = m > 0 ? orientations.back() : mainRotation;
    lookupCursor = 0;
  } else if (e < 0) {
    out = orientations.front();
    lookupCursor = 0;
  } else {
    const auto i = static_cast<std::size_t>(e);
    double dt = times[i + 1] - times[i];
    // Two equal neighbouring times give dt = 0; adding the smallest normal double keeps the
    // division defined, and a t equal to them then gives u = 0.
    if (dt <= 0) dt += 2.2250738585072014e-308;
    const double u = std::max((t - times[i]) / dt, 0.0);
    out = Slerp(orientations[i], orientations[i + 1], u);
    const double norm = out.norm();
    if (norm > 0) out.coeffs() /= norm;
    lookupCursor = e;
  }
  return 0;
}

// Answers a list of times in one walk. With an empty store each query gets mainRotation and the
// result is -1, as in GetQuaternion.
int GyroStabilizerImpl::GetQuaternions(const std::vector<double>& queries, std::vector<Eigen::Quaterniond>& out) {
  const int m = static_cast<int>(orientations.size());
  if (times.empty() || m == 0) {
    out.assign(queries.size(), mainRotation);
    return -1;
  }
  std::vector<cor::Stabilizer::BatchLookupStep> steps;
  const int walked = cor::Stabilizer::WalkBatchLookup(times, m, queries, steps);
  out.clear();
  out.reserve(steps.size());
  for (const cor::Stabilizer::BatchLookupStep& step : steps) {
    if (step.kind == cor::Stabilizer::BatchLookupStep::kFirst) {
      out.push_back(orientations.front());
    } else if (step.kind == cor::Stabilizer::BatchLookupStep::kLast) {
      out.push_back(orientations.back());
    } else {
      const auto i = static_cast<std::size_t>(step.index);
      Eigen::Quaterniond q = Slerp(orientations[i], orientations[i + 1], step.fraction);
      const double norm = q.norm();
      if (norm > 0) q.coeffs() /= norm;
      out.push_back(q);
    }
  }
  // Leaves the cursor where the last walked step ended, or at 0 if that step fell on an end of the
  // store, so a later single lookup starts nearby.
  if (walked > 0) {
    const cor::Stabilizer::BatchLookupStep& last = steps[static_cast<std::size_t>(walked - 1)];
    lookupCursor = last.kind == cor::Stabilizer::BatchLookupStep::kBetween ? last.index : 0;
  }
  return 0;
}

void GyroStabilizerImpl::ClearStore() {
  orientations.clear();
  times.clear();
  // The old index would refer to entries that no longer exist.
  lookupCursor = 0;
}

void GyroStabilizerImpl::EnableStillDetection(int windowLength) { stillWindow.Configure(windowLength, true); }

bool GyroStabilizerImpl::IsStill() const { return stillWindow.size() > 0 && stillWindow.IsStill(); }

bool GyroStabilizerImpl::IsStillAt(double t) const {
  if (!stillWindow.enabled() || stillMarks.empty()) return false;
  // Marks are added only while detection is enabled, so there can be fewer of them than times; the
  // search stays within the part both have.
  const int k = static_cast<int>(std::min(stillMarks.size(), times.size()));
  const int i = Bisect(t, 0, k);
  return i >= 0 && stillMarks[static_cast<std::size_t>(i)] == 1;
}

// Writes the 44 header bytes, the orientations as x, y, z, w and then the times. The caller owns
// the block and returns it through FreeSerializedBuffer. A null out or a failed allocation gives
// 0.
int GyroStabilizerImpl::GetSerializedBuffer(StabilizerBuffer** out) const {
  if (!out) return 0;
  const std::size_t a = orientations.size(), b = times.size();
  const std::size_t total = (b + 4 * a) * 8 + kStabilizerBufferHeader;
  auto* p = static_cast<unsigned char*>(std::malloc(total));
  if (!p) {
    *out = nullptr;
    return 0;
  }
  PutU64(p, kStabilizerBufferMagic);
  PutU64(p + 8, total);
  PutU64(p + 16, a);
  PutU64(p + 24, b);
  PutI32(p + 32, gyroType);
  PutI32(p + 36, option);
  PutI32(p + 40, filterType);
  unsigned char* q = p + kStabilizerBufferHeader;
  for (const Eigen::Quaterniond& o : orientations) {
    PutDouble(q, o.x());
    PutDouble(q + 8, o.y());
    PutDouble(q + 16, o.z());
    PutDouble(q + 24, o.w());
    q += 32;
  }
  for (double t : times) {
    PutDouble(q, t);
    q += 8;
  }
  *out = reinterpret_cast<StabilizerBuffer*>(p);
  return static_cast<int>(total);
}

int GyroStabilizerImpl::LoadSerializedBuffer(const StabilizerBuffer* buffer) {
  // INT_MAX takes the place of the length, so the block must really hold the total that its header
  // names.
  return LoadSerializedBuffer(buffer, static_cast<std::size_t>(INT_MAX));
}

int GyroStabilizerImpl::LoadSerializedBuffer(const StabilizerBuffer* buffer, std::size_t length) {
  Header h;
  if (!ReadHeader(buffer, length, h)) return 0;
  const auto* p = reinterpret_cast<const unsigned char*>(buffer);
  // A well-formed buffer made with other settings leaves the store untouched but still returns its
  // size. A non-zero result therefore does not prove that anything was loaded; a malformed buffer
  // gives 0.
  if (GetI32(p + 32) != gyroType || GetI32(p + 36) != option || GetI32(p + 40) != filterType)
    return static_cast<int>(h.total);
  orientations.resize(h.a);
  times.resize(h.b);
  const unsigned char* q = p + kStabilizerBufferHeader;
  for (Eigen::Quaterniond& o : orientations) {
    // w lies last in the buffer at offset 24 but comes first in Eigen's constructor.
    o = Eigen::Quaterniond(GetDouble(q + 24), GetDouble(q), GetDouble(q + 8), GetDouble(q + 16));
    q += 32;
  }
  for (double& t : times) {
    t = GetDouble(q);
    q += 8;
  }
  return static_cast<int>(h.total);
}

bool GyroStabilizer::CheckSerializedBuffer(const StabilizerBuffer* buffer) {
  return CheckSerializedBuffer(buffer, static_cast<std::size_t>(INT_MAX));
}

// Checks the form alone; whether the gyro type, option and filter type match is decided when
// loading.
bool GyroStabilizer::CheckSerializedBuffer(const StabilizerBuffer* buffer, std::size_t length) {
  Header h;
  return ReadHeader(buffer, length, h);
}

// Clearing the caller's pointer makes a second call harmless, since free ignores null.
int GyroStabilizer::FreeSerializedBuffer(StabilizerBuffer** buffer) {
  if (buffer) {
    std::free(*buffer);
    *buffer = nullptr;
  }
  return 0;
}

}  // namespace cormedia::Stabilizer
