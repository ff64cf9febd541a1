#include "app/memory_release.h"

#include <malloc.h>

namespace atelier {

void releaseFreedMemory() { malloc_trim(0); }

}  // namespace atelier
