// Random bytes from the Windows generator (RtlGenRandom, exported by advapi32
// as SystemFunction036).
#include <windows.h>

#include "knifebase/system_random.h"

extern "C" BOOLEAN NTAPI SystemFunction036(PVOID buffer, ULONG length);
#pragma comment(lib, "advapi32.lib")

namespace knife::internal {

bool SystemRandomFill(uint8_t* output, uint32_t length) {
  return SystemFunction036(output, length) != FALSE;
}

}  // namespace knife::internal
