// atelier::releaseFreedMemory: hands the memory the process has freed but
// the allocator still keeps (the arenas of the export and decoder threads
// hold their freed frames) back to the system. Called when a large amount
// was just let go: an export ended, footage was closed. Costs a walk over
// the allocator's free lists; any thread.
//
// atelier::keepLargeBlocksReturnable: once, before the first window. Left to
// itself the allocator raises its threshold for mapping large blocks of
// their own each time such a block is freed, so decoded frames soon come
// from the threads' arenas, whose free tops no trim reaches: every file
// previewed and every export left about its frames' worth resident. With a
// fixed threshold, blocks of frame size are mapped on their own and go back
// to the system when freed, and the arenas' free tops are trimmed on free.
// It also keeps the process on small pages (no transparent huge pages).
#pragma once

namespace atelier {

void releaseFreedMemory();
void keepLargeBlocksReturnable();

}  // namespace atelier
