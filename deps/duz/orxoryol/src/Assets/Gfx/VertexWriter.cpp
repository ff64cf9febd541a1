/*
 * Encodes float components into the bytes of a vertex format. The writers return the address just
 * behind the bytes written, so that a caller can go on from there. In Write2, Write3 and Write4 a
 * format that does not take that many components gives null, with nothing written.
 */
#include "Assets/Gfx/VertexWriter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Oryol {

namespace {

// Copies with memcpy because dst need not be aligned for T; the bytes are in the machine's own
// order.
template <typename T>
uint8* put(uint8* dst, T v) {
  std::memcpy(dst, &v, sizeof(T));
  return dst + sizeof(T);
}

float32 clampf(float32 v, float32 lo, float32 hi) { return std::min(std::max(v, lo), hi); }

// Clamped to [lo, hi], then truncated toward zero.
template <typename T>
T truncated(float32 v, float32 lo, float32 hi) {
  // The clamp must come first, since converting a float outside T's range is undefined. As uint8,
  // 300 gives 255 and 3.9 gives 3.
  return static_cast<T>(clampf(v, lo, hi));
}

// Clamped to [lo, 1], scaled, rounded to nearest (halves away from zero).
template <typename T>
T normalized(float32 v, float32 lo, float32 scale) {
  // With lo -1 and scale 127, -1 gives -127, so -128 is not produced. With scale 255, 0.5 gives
  // 127.5 and is stored as 128.
  return static_cast<T>(std::round(clampf(v, lo, 1.0f) * scale));
}

}  // namespace

uint8* VertexWriter::Write1(uint8* dst, VertexFormat::Code, float32 x) { return put(dst, x); }

uint8* VertexWriter::Write2(uint8* dst, VertexFormat::Code format, float32 x, float32 y) {
  switch (format) {
    case VertexFormat::Float2:
      dst = put(dst, x);
      return put(dst, y);
    case VertexFormat::Short2:
      dst = put(dst, truncated<int16>(x, -32768.0f, 32767.0f));
      return put(dst, truncated<int16>(y, -32768.0f, 32767.0f));
    case VertexFormat::Short2N:
      dst = put(dst, normalized<int16>(x, -1.0f, 32767.0f));
      return put(dst, normalized<int16>(y, -1.0f, 32767.0f));
    default:
      return nullptr;
  }
}

uint8* VertexWriter::Write3(uint8* dst, VertexFormat::Code format, float32 x, float32 y, float32 z) {
  if (format == VertexFormat::Float3) {
    dst = put(dst, x);
    dst = put(dst, y);
    return put(dst, z);
  }
  // Three values may also go into a four-component format, whose last component then becomes 0.
  return Write4(dst, format, x, y, z, 0.0f);
}

uint8* VertexWriter::Write4(uint8* dst, VertexFormat::Code format, float32 x, float32 y, float32 z, float32 w) {
  const float32 v[4] = {x, y, z, w};
  switch (format) {
    case VertexFormat::Float4:
      for (float32 c : v) dst = put(dst, c);
      return dst;
    case VertexFormat::Byte4:
      for (float32 c : v) dst = put(dst, truncated<int8>(c, -128.0f, 127.0f));
      return dst;
    case VertexFormat::Byte4N:
      for (float32 c : v) dst = put(dst, normalized<int8>(c, -1.0f, 127.0f));
      return dst;
    case VertexFormat::UByte4:
      for (float32 c : v) dst = put(dst, truncated<uint8>(c, 0.0f, 255.0f));
      return dst;
    case VertexFormat::UByte4N:
      for (float32 c : v) dst = put(dst, normalized<uint8>(c, 0.0f, 255.0f));
      return dst;
    case VertexFormat::Short4:
      for (float32 c : v) dst = put(dst, truncated<int16>(c, -32768.0f, 32767.0f));
      return dst;
    case VertexFormat::Short4N:
      for (float32 c : v) dst = put(dst, normalized<int16>(c, -1.0f, 32767.0f));
      return dst;
    // x takes the lowest 10 bits, then y, z and the 2 bits of w. The clamp keeps each part within
    // its bits, so no masking is needed; negative input becomes 0. x = 1, y = z = 0, w = 1 gives
    // 0xC00003FF.
    case VertexFormat::Int10_2N: {
      const uint32 word = normalized<uint32>(x, 0.0f, 1023.0f) | (normalized<uint32>(y, 0.0f, 1023.0f) << 10) |
                          (normalized<uint32>(z, 0.0f, 1023.0f) << 20) | (normalized<uint32>(w, 0.0f, 3.0f) << 30);
      return put(dst, word);
    }
    default:
      return nullptr;
  }
}

}  // namespace Oryol
