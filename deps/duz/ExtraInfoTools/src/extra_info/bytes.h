// Little-endian field access for the trailer records.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "extra_info/frame.h"

namespace extra_info {

inline int32_t GetI32(const uint8_t* p) {
  // Each byte is widened to unsigned before shifting, since a top byte of 0x80 or more would not
  // fit a signed int. FE FF FF FF gives -2 on any host.
  uint32_t v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
  return static_cast<int32_t>(v);
}
inline uint32_t GetU32(const uint8_t* p) { return static_cast<uint32_t>(GetI32(p)); }
inline void PutI32(uint8_t* p, int32_t value) {
  uint32_t v = static_cast<uint32_t>(value);
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}
// The 40-byte version 2 end record {M, 2, magic}.
inline void FillV2EndRecord(uint8_t* out, int32_t metadata_length) {
  PutI32(out, metadata_length);
  PutI32(out + 4, 2);
  std::memcpy(out + 8, kEndMagic, kMagicSize);
}

// The caller must provide 32 readable bytes at p; the terminator of magic is not compared.
inline bool IsMagic(const uint8_t* p, const char* magic) { return std::memcmp(p, magic, 32) == 0; }

}  // namespace extra_info
