/*
 * Converts raw metadata values to flags, numbers, text and gyro records. Readers that need whole
 * 32-bit groups share GroupAt, while the others rely on the value's own conversions.
 */
#include "Source/MetadataReadings.h"

#include <cstring>

namespace orxrender {

namespace {

// The 32-bit group at byte `at`, or 0 when the value does not hold all four bytes.
int32_t GroupAt(const extra_info::MetadataValue& v, uint64_t at) {
  if (v.length() < at + 4) return 0;
  int32_t out;
  std::memcpy(&out, v.data() + at, 4);
  return out;
}

}  // namespace

bool ReadFlag(const extra_info::MetadataValue& v) { return v.length() > 0 && v.data()[0] != 0; }
int32_t ReadInt32(const extra_info::MetadataValue& v) { return v.As<int32_t>(); }
int32_t ReadWholeInt32(const extra_info::MetadataValue& v) { return GroupAt(v, 0); }
double ReadUInt32AsDouble(const extra_info::MetadataValue& v) {
  // The unsigned step keeps large values positive: four FF bytes read as 4294967295.0, not -1.0.
  return static_cast<double>(static_cast<uint32_t>(GroupAt(v, 0)));
}
int64_t ReadInt64(const extra_info::MetadataValue& v) { return v.As<int64_t>(); }

std::array<int32_t, 2> ReadTwoInt32(const extra_info::MetadataValue& v) {
  // Both numbers or neither: a 6-byte value gives 0 and 0, whereas ReadFourInt32 would keep its
  // first group.
  if (v.length() < 8) return {0, 0};
  return {GroupAt(v, 0), GroupAt(v, 4)};
}

std::array<int32_t, 4> ReadFourInt32(const extra_info::MetadataValue& v) {
  return {GroupAt(v, 0), GroupAt(v, 4), GroupAt(v, 8), GroupAt(v, 12)};
}

std::string ReadText(const extra_info::MetadataValue& v) { return v.ToString(); }
RawGyroItem ReadGyroSample(const extra_info::MetadataValue& v) { return v.As<RawGyroItem>(); }

}  // namespace orxrender
