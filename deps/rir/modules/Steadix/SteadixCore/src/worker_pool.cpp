/*
 * One pool, constructed on the first call and shared by all callers.
 */
#include "steadix/worker_pool.h"

namespace steadix {

ThreadPool& SteadixPool() {
  static ThreadPool pool(4, "");
  return pool;
}

}  // namespace steadix
