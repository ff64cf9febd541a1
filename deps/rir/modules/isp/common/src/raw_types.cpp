/*
 * Maps raw types to filter codes, with 0 standing for an unknown type.
 */
#include "isp/raw_types.h"

#include "llog/llog.h"

namespace rir::isp {

namespace {
// Indexed by raw type; the low byte 0x61 reads as colours 1, 0, 2, 1.
constexpr uint32_t kFilterCodes[4] = {0x61616161u, 0x94949494u, 0x16161616u, 0x49494949u};
}  // namespace

Status GetFilterFromRawType(int32_t rawType, uint32_t& filter) {
  if (rawType < 0 || rawType > 3) {
    filter = 0;
    LLOG(VERBOSE) << "unknown raw type.";
    return Status(kInvalidParam);
  }
  filter = kFilterCodes[rawType];
  return Status(kOk);
}

uint32_t FilterCodeFromRawType(int32_t rawType) {
  uint32_t filter = 0;
  GetFilterFromRawType(rawType, filter);
  return filter;
}

}  // namespace rir::isp
