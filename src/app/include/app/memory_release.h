// atelier::releaseFreedMemory: hands the memory the process has freed but
// the allocator still keeps (the arenas of the export and decoder threads
// hold their freed frames) back to the system. Called when a large amount
// was just let go: an export ended, footage was closed. Costs a walk over
// the allocator's free lists; any thread.
#pragma once

namespace atelier {

void releaseFreedMemory();

}  // namespace atelier
