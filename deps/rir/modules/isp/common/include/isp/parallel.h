// The host steps' parallel loops are the tree's shared ones (rir/parallel_for.h).
#pragma once

#include "rir/parallel_for.h"

namespace rir::isp {

using rir::ParallelFor;
using rir::ParallelInvoke;

}  // namespace rir::isp
