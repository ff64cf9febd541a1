#include "files/PhotoData.h"

namespace cormedia {

bool JpegReachesItsEnd(const uint8_t* data, std::size_t size) {
  if (!data || size < 2 || data[0] != 0xFF || data[1] != 0xD8) return false;
  std::size_t at = 2;  // after the start-of-image marker
  while (true) {
    if (at >= size || data[at] != 0xFF) return false;
    while (at < size && data[at] == 0xFF) ++at;  // fill bytes
    if (at >= size) return false;
    const uint8_t marker = data[at++];
    if (marker == 0xD9) return true;                                     // end of image
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;  // no length
    if (size - at < 2) return false;
    const std::size_t length = (std::size_t{data[at]} << 8) | data[at + 1];
    if (length < 2 || length > size - at) return false;
    at += length;
    if (marker != 0xDA) continue;
    // A scan's coded data runs to the next marker that is no stuffed byte
    // and no restart marker.
    while (true) {
      if (size - at < 2) return false;
      if (data[at] == 0xFF) {
        const uint8_t next = data[at + 1];
        if (next == 0x00 || (next >= 0xD0 && next <= 0xD7)) {
          at += 2;
          continue;
        }
        if (next == 0xFF) {
          ++at;
          continue;
        }
        break;
      }
      ++at;
    }
  }
}

}  // namespace cormedia
