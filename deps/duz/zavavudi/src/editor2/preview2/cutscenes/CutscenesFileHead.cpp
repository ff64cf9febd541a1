/*
 * Converts the fixed-size head of a cache file to bytes and back, little-endian and without
 * padding, so the layout doesn't depend on the machine. CutscenesEncoder puts the serialized head
 * in front of the packet. Reading takes Parse and then IsValid, because Parse only checks that
 * enough bytes are there.
 */
#include <cstring>

#include "editor2/preview2/cutscenes/CutscenesEncoder.h"

namespace cor {

namespace {

void PutLE32(uint8_t* p, int32_t v) {
  const uint32_t u = static_cast<uint32_t>(v);
  p[0] = static_cast<uint8_t>(u);
  p[1] = static_cast<uint8_t>(u >> 8);
  p[2] = static_cast<uint8_t>(u >> 16);
  p[3] = static_cast<uint8_t>(u >> 24);
}

int32_t GetLE32(const uint8_t* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                              (static_cast<uint32_t>(p[2]) << 16) |
                              (static_cast<uint32_t>(p[3]) << 24));
}

// The version sits at 0. The range flag takes a single byte, so the fields after it are unaligned:
// 12 + 1 = 13, 13 + 4 = 17, and 1024 bytes of extradata lead to 1041.
constexpr int kOffWidth = 4;
constexpr int kOffHeight = 8;
constexpr int kOffFullRange = 12;
constexpr int kOffTotalSize = 13;
constexpr int kOffExtradata = 17;
constexpr int kOffExtradataSize = 1041;

}  // namespace

void CutscenesFileHead::Serialize(uint8_t out[kSize]) const {
  std::memset(out, 0, kSize);
  PutLE32(out, version);
  PutLE32(out + kOffWidth, width);
  PutLE32(out + kOffHeight, height);
  out[kOffFullRange] = isFullRange;
  PutLE32(out + kOffTotalSize, totalSize);
  std::memcpy(out + kOffExtradata, extradata, kExtradataCapacity);
  PutLE32(out + kOffExtradataSize, extradataSize);
}

// On false the fields keep their former values.
bool CutscenesFileHead::Parse(const uint8_t* data, size_t size) {
  if (!data || size < static_cast<size_t>(kSize)) return false;
  version = GetLE32(data);
  width = GetLE32(data + kOffWidth);
  height = GetLE32(data + kOffHeight);
  isFullRange = data[kOffFullRange];
  totalSize = GetLE32(data + kOffTotalSize);
  std::memcpy(extradata, data + kOffExtradata, kExtradataCapacity);
  extradataSize = GetLE32(data + kOffExtradataSize);
  return true;
}

// The bounds on extradataSize keep a user of the head from reading past the extradata array.
bool CutscenesFileHead::IsValid(size_t file_size) const {
  return version == 1 && totalSize >= kSize && static_cast<size_t>(totalSize) == file_size &&
         extradataSize >= 0 && extradataSize <= kExtradataCapacity;
}

}  // namespace cor
