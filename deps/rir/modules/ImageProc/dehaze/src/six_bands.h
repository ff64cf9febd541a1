// The dehaze's worker threads: six bands of rows, five of rows / 6 and the
// last with the rest, each on a thread of its own, joined in order. A band
// whose thread cannot be started runs on the calling thread instead.
#pragma once

#include <functional>
#include <thread>

namespace rir::imageProc::detail {

// Starts a thread running the task; throws std::system_error when it cannot.
using ThreadStarter = std::function<std::thread(std::function<void()>)>;

// band(begin, end) for the six bands; an empty starter starts std::thread.
void runSixBands(int rows, const std::function<void(int, int)>& band, const ThreadStarter& start = {});

}  // namespace rir::imageProc::detail
