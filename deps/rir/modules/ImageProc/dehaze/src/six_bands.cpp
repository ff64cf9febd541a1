/*
 * Cuts the rows into bands, hands them to threads and returns only after joining them, which is
 * what lets the tasks hold the caller's function by reference.
 */
#include "six_bands.h"

#include <system_error>
#include <vector>

namespace rir::imageProc::detail {

void runSixBands(int rows, const std::function<void(int, int)>& band, const ThreadStarter& start) {
  constexpr int kWorkers = 6;
  const int b = rows / kWorkers;
  std::vector<std::thread> workers;
  workers.reserve(kWorkers);
  for (int k = 0; k < kWorkers; ++k) {
    // For 20 rows b is 3 and the last band is 15..20; below 6 rows the first five bands are empty.
    const int begin = k * b, end = k == kWorkers - 1 ? rows : (k + 1) * b;
    std::function<void()> task = [&band, begin, end] { band(begin, end); };
    try {
      workers.push_back(start ? start(task) : std::thread(task));
    } catch (const std::system_error&) {
      task();
    }
  }
  for (std::thread& t : workers) {
    if (t.joinable()) t.join();
  }
}

}  // namespace rir::imageProc::detail
