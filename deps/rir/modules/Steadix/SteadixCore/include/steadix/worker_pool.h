// The worker pool of the Steadix maps and remaps: one program-wide ThreadPool
// of 4 workers with an empty name, its workers started by the first task.
#pragma once

#include "knifebase/ThreadPool.h"

namespace steadix {

ThreadPool& SteadixPool();

}  // namespace steadix
