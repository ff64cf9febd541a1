// Engine textures that the CPU fills: an empty dynamic 2-D texture and the
// replacement of its whole image. The sampler repeats in U (a panorama wraps
// horizontally) and clamps in V.
#pragma once

#include <cstdint>

#include "Core/AppContext.h"
#include "Gfx/Gfx.h"

namespace orxrender {

class ImageResource {
 public:
  // One mip level, stream usage, no pixels; filters 0 nearest, 1 linear.
  // A texture the engine cannot make logs at E and gives an invalid id.
  static Oryol::Id CreateImageResource(Oryol::Gfx* gfx, int width, int height, Oryol::PixelFormat::Code format,
                                       int minFilter, int magFilter);
  // Replaces mip level 0 of face 0 with `bytes` bytes.
  static void UpdateImageResource(Oryol::Gfx* gfx, const Oryol::Id& texture, const void* pixels, int bytes);
  static void UpdateImageResource(Oryol::AppContext* context, const Oryol::Id& texture, const void* pixels,
                                  int bytes);
};

// CreateImageResource with the graphics of the context.
Oryol::Id CreateImageResourceInContext(Oryol::AppContext* context, int width, int height,
                                       Oryol::PixelFormat::Code format, int minFilter, int magFilter);

}  // namespace orxrender
