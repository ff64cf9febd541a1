#pragma once
// Stores one vertex attribute in any vertex format, packing floats into the
// integer formats (clamped to the format's range, never wrapped). Each
// returns the byte just past what it wrote, or null for a format it does
// not handle (nothing written). Little-endian, components x, y, z, w.
#include "Core/Types.h"
#include "Gfx/GfxTypes.h"

namespace Oryol {

class VertexWriter {
 public:
  // The float as is, whatever the format.
  static uint8* Write1(uint8* dst, VertexFormat::Code format, float32 x);
  static uint8* Write2(uint8* dst, VertexFormat::Code format, float32 x, float32 y);
  // Formats other than Float3 are written as four components with w = 0.
  static uint8* Write3(uint8* dst, VertexFormat::Code format, float32 x, float32 y, float32 z);
  static uint8* Write4(uint8* dst, VertexFormat::Code format, float32 x, float32 y, float32 z, float32 w);
};

}  // namespace Oryol
