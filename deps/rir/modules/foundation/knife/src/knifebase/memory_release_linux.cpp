#include "knifebase/MemoryRelease.h"

#include <malloc.h>
#include <sys/prctl.h>

namespace knife {
namespace {

// Blocks from this size up are mapped on their own (a 1920 x 960 frame's
// luma plane is about 1.8 MiB); the allocator's own start value of the trim
// threshold, kept fixed.
constexpr int kOwnMappingFromBytes = 1 << 20;
constexpr int kTrimAboveBytes = 128 * 1024;

}  // namespace

void ReleaseFreedMemory() { malloc_trim(0); }

void KeepLargeBlocksReturnable() {
  mallopt(M_MMAP_THRESHOLD, kOwnMappingFromBytes);
  mallopt(M_TRIM_THRESHOLD, kTrimAboveBytes);
  // Small pages: a 5.7K export maps several GB of new frames and encoder
  // buffers; in huge pages each fault clears 2 MB and waits for the kernel
  // to compact or reclaim a free block where memory is short, and a block
  // partly used stays resident whole.
  prctl(PR_SET_THP_DISABLE, 1, 0, 0, 0);
}

}  // namespace knife
