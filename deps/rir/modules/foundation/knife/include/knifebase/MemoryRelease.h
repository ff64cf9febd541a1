// knife::ReleaseFreedMemory: hands the memory the process has freed but the
// allocator still keeps (the arenas of the export and decoder threads hold
// their freed frames) back to the system. Called when a large amount was
// just let go: an export ended, footage was closed. Costs a walk over the
// allocator's free lists; any thread.
//
// knife::KeepLargeBlocksReturnable: once, at the start of a program that
// decodes, stitches or encodes large frames (the window before its first
// window, the export tools before their export). Left to itself the
// allocator raises its threshold for mapping large blocks of their own each
// time such a block is freed, so decoded frames soon come from the threads'
// arenas, whose free tops no trim reaches: every file previewed and every
// export left about its frames' worth resident. With a fixed threshold,
// blocks of frame size are mapped on their own and go back to the system
// when freed, and the arenas' free tops are trimmed on free. It also keeps
// the process on small pages (no transparent huge pages): the encoder asks
// for huge pages on its large buffers, and a huge page partly used stays
// resident whole (about 150 MiB of a 5760 x 2880 export).
#pragma once

namespace knife {

void ReleaseFreedMemory();
void KeepLargeBlocksReturnable();

}  // namespace knife
