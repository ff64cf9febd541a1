// knife::ProcessorsInUse: the processors the calling thread may run on (its
// affinity: a program started on the first P processors of a machine sees
// P), at least 1. Thread pools and codec thread counts that should follow
// the processors a job is given take their counts from it.
#pragma once

namespace knife {

int ProcessorsInUse();

}  // namespace knife
