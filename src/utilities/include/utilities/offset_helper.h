// Stitching offsets rewritten for lens accessories (waterproof and diving
// cases) and for the lens geometry of raw DNG photos, by the camera model
// and the offset's current lens type.
#pragma once

#include <memory>
#include <string>

namespace orxrender {
class Asset;
}

namespace atelier {

class OffsetHelper {
 public:
  // Accessory 1 waterproof case, 2 diving case above water, 3 under water:
  // the offset for that case's lens type (logged); any other accessory gives
  // the offset as it is. Empty without an asset or an offset.
  static std::string protectionCaseOffset(const std::string& offset, int accessory,
                                          const std::shared_ptr<orxrender::Asset>& asset);
  // A DNG photo's offset for its raw lens type (raw) or back to the standard
  // one; other files as they are. Empty without an asset or an offset.
  static std::string adjustOffsetForAccessory(const std::string& offset, const std::shared_ptr<orxrender::Asset>& asset,
                                              bool raw);
};

}  // namespace atelier
