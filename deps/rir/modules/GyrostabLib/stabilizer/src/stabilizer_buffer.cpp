// The serialized stabiliser buffer: the byte image of the orientation store.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "gyrostab/gyro_process.h"

namespace cor {
namespace Stabilizer {
namespace {

constexpr std::size_t kHeader = sizeof(StabilizerBuffer);
constexpr uint64_t kNoLength = std::numeric_limits<uint64_t>::max();

// Size of a buffer with a orientations and b times; false when it would not
// fit the 32-bit size the operations report.
bool BufferSize(uint64_t a, uint64_t b, uint64_t& size) {
  constexpr uint64_t kMax = static_cast<uint64_t>(std::numeric_limits<int32_t>::max());
  if (a > kMax / 32 || b > kMax / 8) return false;
  size = kHeader + 32 * a + 8 * b;
  return size <= kMax;
}

// A stored orientation is a unit quaternion within this much of norm 1.
constexpr double kUnitNormTolerance = 1e-3;

// The codes a stabiliser can restore: a gyro type of the axis table, a filter
// kind from COR_UNKNOWN to 11 (the two integration kinds included), mode 0 or 1.
bool KnownCodes(const StabilizerBuffer& head) {
  return FindGyroAxisMap(head.gyroType) != nullptr && head.filterKind >= COR_UNKNOWN &&
         head.filterKind <= 11 && (head.filterMode == 0 || head.filterMode == 1);
}

// Finite unit quaternions, finite times that never go back.
bool ValidContents(const unsigned char* p, uint64_t count) {
  const unsigned char* at = p + kHeader;
  for (uint64_t i = 0; i < count; ++i, at += 32) {
    double c[4];
    std::memcpy(c, at, 32);
    if (!std::isfinite(c[0]) || !std::isfinite(c[1]) || !std::isfinite(c[2]) || !std::isfinite(c[3]))
      return false;
    const double norm = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2] + c[3] * c[3]);
    if (!(std::fabs(norm - 1.0) <= kUnitNormTolerance)) return false;
  }
  double previous = -std::numeric_limits<double>::infinity();
  for (uint64_t i = 0; i < count; ++i, at += 8) {
    double t;
    std::memcpy(&t, at, 8);
    if (!std::isfinite(t) || t < previous) return false;
    previous = t;
  }
  return true;
}

// Magic, counts and size field agree (and fit `length` when one is given), the
// codes are known and the contents are orientations at ordered times.
bool Consistent(const StabilizerBuffer* h, uint64_t length) {
  if (length < kHeader) return false;
  StabilizerBuffer head;
  std::memcpy(&head, h, kHeader);
  if (head.magic != kStabilizerBufferMagic) return false;
  if (head.orientationCount != head.timestampCount) return false;
  uint64_t size = 0;
  if (!BufferSize(head.orientationCount, head.timestampCount, size)) return false;
  if (head.size != size || size > length) return false;
  return KnownCodes(head) &&
         ValidContents(reinterpret_cast<const unsigned char*>(h), head.orientationCount);
}

}  // namespace

int GyroProcessImpl::GetSerializedBuffer(StabilizerBuffer** out) const {
  *out = nullptr;
  const uint64_t a = orientations_.size();
  const uint64_t b = timestamps_.size();
  uint64_t size = 0;
  if (!BufferSize(a, b, size)) return -1;
  auto* p = static_cast<unsigned char*>(std::malloc(size));
  if (!p) return -1;
  StabilizerBuffer head{kStabilizerBufferMagic, size, a, b, gyroType_, filterMode_, filterKind_};
  std::memcpy(p, &head, kHeader);
  unsigned char* at = p + kHeader;
  for (const Eigen::Quaterniond& q : orientations_) {
    std::memcpy(at, q.coeffs().data(), 32);
    at += 32;
  }
  for (double t : timestamps_) {
    std::memcpy(at, &t, 8);
    at += 8;
  }
  *out = reinterpret_cast<StabilizerBuffer*>(p);
  return static_cast<int>(size);
}

bool GyroProcessImpl::CheckSerializedBuffer(StabilizerBuffer** buffer) {
  return buffer && *buffer && Consistent(*buffer, kNoLength);
}

bool GyroProcessImpl::CheckSerializedBuffer(StabilizerBuffer** buffer, std::size_t length) {
  return buffer && *buffer && Consistent(*buffer, length);
}

int GyroProcessImpl::LoadSerializedBuffer(StabilizerBuffer** buffer) {
  if (!CheckSerializedBuffer(buffer)) return 0;
  return LoadSerializedBuffer(buffer, kNoLength);
}

int GyroProcessImpl::LoadSerializedBuffer(StabilizerBuffer** buffer, std::size_t length) {
  if (!CheckSerializedBuffer(buffer, length)) return 0;
  const auto* p = reinterpret_cast<const unsigned char*>(*buffer);
  StabilizerBuffer head;
  std::memcpy(&head, p, kHeader);
  gyroType_ = head.gyroType;
  filterMode_ = head.filterMode;
  filterKind_ = head.filterKind;
  const std::size_t a = head.orientationCount;
  orientations_.resize(a);
  timestamps_.resize(a);
  const unsigned char* at = p + kHeader;
  for (std::size_t i = 0; i < a; ++i, at += 32) std::memcpy(orientations_[i].coeffs().data(), at, 32);
  for (std::size_t i = 0; i < a; ++i, at += 8) std::memcpy(&timestamps_[i], at, 8);
  // Flags belong to the orientations they were stored with.
  stillFlags_.clear();
  return static_cast<int>(head.size);
}

int GyroProcessImpl::FreeSerializedBuffer(StabilizerBuffer** buffer) {
  if (!buffer) return 0;
  std::free(*buffer);
  *buffer = nullptr;
  return 0;
}

}  // namespace Stabilizer
}  // namespace cor
