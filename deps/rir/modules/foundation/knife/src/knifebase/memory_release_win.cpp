#include "knifebase/MemoryRelease.h"

#include <malloc.h>

namespace knife {

// The process heap maps large blocks of its own and returns them when they
// are freed; what is left is to give back the free blocks it keeps.
void ReleaseFreedMemory() { _heapmin(); }

void KeepLargeBlocksReturnable() {}

}  // namespace knife
