/*
 * Expands the operation list into the method bodies of the forwarding base. ForwardTarget() is
 * asked on each call, so a replaced or dropped inner asset takes effect at once; without one, the
 * fallback is returned, after a report for the kinds that log.
 */
#include "Source/ForwardingAsset.h"

#include "Source/ExtraInfoAsset.h"
#include "Stabilization/RawData.h"

namespace orxrender {

#define ORXRENDER_FORWARDING_DEFINE(result, name, params, args, qual, kind, fallback) \
  ORXRENDER_ASSET_IF_FORWARDED_##kind(                                                \
    result ForwardingAsset::name params qual {                                        \
      if (ExtraInfoAsset* inner = ForwardTarget()) return inner->name args;           \
      if (ORXRENDER_ASSET_LOGS_##kind) ReportNoExtraInfo(#name);                      \
      return fallback;                                                                \
    })
ORXRENDER_ASSET_OPERATIONS(ORXRENDER_FORWARDING_DEFINE)
#undef ORXRENDER_FORWARDING_DEFINE

}  // namespace orxrender
