// Random bytes from getrandom(2), the kernel's cryptographic generator.
#include <sys/random.h>

#include <cerrno>

#include "knifebase/system_random.h"

namespace knife::internal {

bool SystemRandomFill(uint8_t* output, uint32_t length) {
  uint64_t done = 0;
  while (done < length) {
    // getrandom may return fewer bytes than asked for (large requests, a
    // signal arriving); keep going until the whole piece is filled.
    ssize_t got = getrandom(output + done, length - done, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (got == 0) return false;
    done += static_cast<uint64_t>(got);
  }
  return true;
}

}  // namespace knife::internal
