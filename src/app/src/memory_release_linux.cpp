#include "app/memory_release.h"

#include <malloc.h>

namespace atelier {
namespace {

// Blocks from this size up are mapped on their own (a 1920 x 960 frame's
// luma plane is about 1.8 MiB); the allocator's own start value of the trim
// threshold, kept fixed.
constexpr int kOwnMappingFromBytes = 1 << 20;
constexpr int kTrimAboveBytes = 128 * 1024;

}  // namespace

void releaseFreedMemory() { malloc_trim(0); }

void keepLargeBlocksReturnable() {
  mallopt(M_MMAP_THRESHOLD, kOwnMappingFromBytes);
  mallopt(M_TRIM_THRESHOLD, kTrimAboveBytes);
}

}  // namespace atelier
