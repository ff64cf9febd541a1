// libFuzzer target: any bytes as a photo's JPEG data, walked to its end
// marker; a JPEG that reaches its end still does so with bytes after it, and
// no shorter prefix of one that does not can.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "files/PhotoData.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const bool whole = cormedia::JpegReachesItsEnd(data, size);
  std::vector<uint8_t> longer(data, data + size);
  longer.insert(longer.end(), {0x12, 0x34, 0xFF, 0xD8});
  if (whole && !cormedia::JpegReachesItsEnd(longer.data(), longer.size())) __builtin_trap();
  if (!whole && size > 0 && cormedia::JpegReachesItsEnd(data, size - 1)) __builtin_trap();
  return 0;
}
