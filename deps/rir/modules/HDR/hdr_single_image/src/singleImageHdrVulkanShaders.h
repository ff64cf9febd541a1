// The GLSL 450 compute shaders of the two Vulkan back ends, compiled at run
// time (entry point "main"). Full-size textures hold blue, green, red, alpha
// in R8G8B8A8_UNORM, so a read gives (x, y, z, w) = (B, G, R, A) in 0..1.
//
// First version (16 x 16 work groups):
//   kGrayShader      the work-size grey as plain cell means of the source;
//   kGraySkinShader  the same, with the skin confidence beside it;
//   kHdrShader       every output pixel: colour times (E + 1) / (I + 1),
//                    limited to 255 and mixed with the input by the weight,
//                    both truncated to whole levels as on the CPU.
// Second version:
//   kConvertShader   the work-size grey as cell means (8 x 8 work groups);
//   kEnhanceShader   one common gain per pixel, held back on saturated
//                    colours and rolled off in the highlights (16 x 16).
// Both colour steps stretch the work-size grey and E to the full size as
// the CPU's cv::resize does (pixel centres, its weights and 8-bit rounding,
// read texel by texel), so a picture comes out as the CPU back end makes it.
//
// Every shader writes one pixel per invocation; invocations beyond the
// right and bottom edges end at once. A reduction cell that holds no source
// texel (a work size above the source size) takes the nearest source texel.
#pragma once

#include <string>

namespace rir::hdrvk {

extern const std::string kGrayShader;
extern const std::string kGraySkinShader;
extern const std::string kHdrShader;
extern const std::string kConvertShader;
extern const std::string kEnhanceShader;

}  // namespace rir::hdrvk
