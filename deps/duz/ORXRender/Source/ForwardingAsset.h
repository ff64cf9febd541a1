// Base of the assets that own an inner extra-info asset for the camera
// metadata trailer (the video and photo assets): it forwards the forwarded
// operations of the asset interface to the inner asset and, without one,
// answers their defaults (AssetOperations.h).
#pragma once

#include "Source/Asset.h"

namespace orxrender {

class ForwardingAsset : public Asset {
 public:
#define ORXRENDER_FORWARDING_DECLARE(result, name, params, args, qual, kind, fallback) \
  ORXRENDER_ASSET_IF_FORWARDED_##kind(result name params qual override;)
  ORXRENDER_ASSET_OPERATIONS(ORXRENDER_FORWARDING_DECLARE)
#undef ORXRENDER_FORWARDING_DECLARE

 protected:
  // The inner extra-info asset, or null when the file has no usable trailer.
  virtual ExtraInfoAsset* ForwardTarget() const = 0;
  // Logs the asset's own message for an operation (its name) that has no
  // inner asset to ask; called by the operations that log.
  virtual void ReportNoExtraInfo(const char* operation) const = 0;
};

}  // namespace orxrender
