// The one check of a camera offset text that every road reads lenses from
// (the stitching tools, the render engine's fisheye models, the exports):
// an offset it refuses gives no lenses anywhere.
#pragma once

#include <string>

namespace cor {

// False with the reason when the offset does not parse, names fewer than
// `minLenses` lenses, or gives a lens that cannot be drawn: an image size of
// 0, below 0 or beyond 65536; a lens type without a field of view; a radius
// (or focal length) of 0 or below, not a number, or far beyond its image; a
// centre outside the stated image; an angle beyond 720 degrees.
bool CheckLensOffset(const std::string& offset, int minLenses, std::string& error);

}  // namespace cor
