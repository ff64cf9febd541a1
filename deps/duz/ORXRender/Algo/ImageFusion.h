// What image fusion hands the dynamic-stitch render objects: one colour-scale
// map per lens (four 32-bit floats per texel, equirectangular, each with its
// own size). The default, used while image fusion is off, is 1 x 1 with the
// only texel (1, 1, 1, 1): every colour stays as it is.
#pragma once

#include <memory>

namespace orxrender {

class ImageCPUData;

struct FusionMaps {
  std::shared_ptr<ImageCPUData> leftMap;
  std::shared_ptr<ImageCPUData> rightMap;
};

// The default pair (both 1 x 1, texel (1, 1, 1, 1)); one shared pair.
FusionMaps DefaultFusionMaps();

}  // namespace orxrender
