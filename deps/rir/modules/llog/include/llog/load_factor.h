// How much slower than a quiet one the machine is now: the one-minute load
// average, or the threads that are runnable at this moment where there are
// more (the average lags a load that has just come), over the number of
// processors, at least 1 (1 where the load cannot be read). A limit that only
// guards against a hang (a read that never returns) counts each second of
// waiting as 1/factor of a second, so a busy machine makes the work slower,
// never failed; and it has a ceiling (kMaxLoadStretch times its quiet length
// in real time), so a machine loaded without end does not make it endless.
//
// The load is read from /proc/loadavg, or from the file that COR_LOAD_SOURCE
// names (a file of the same form): a test gives a program a load with it
// without loading the machine. The source is opened without blocking and only
// its first line is read, once, whatever it is (a named pipe nobody writes, a
// file of hundreds of megabytes): a wait never waits on its load source.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <locale>
#include <sstream>
#include <string>
#include <thread>

namespace llog {

// The file the load is read from.
inline const char* LoadSourcePath() {
  const char* given = std::getenv("COR_LOAD_SOURCE");
  return given != nullptr && *given != '\0' ? given : "/proc/loadavg";
}

// The first bytes of the load source (at most a line of /proc/loadavg's),
// read by one call that does not block: empty when there is nothing to read
// at once.
// The caller's errno is kept.
inline std::string LoadSourceLine() {
  const int callers = errno;
  std::string line;
  const int fd = ::open(LoadSourcePath(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd >= 0) {
    char bytes[128];
    ssize_t got;
    do {
      got = ::read(fd, bytes, sizeof bytes);
    } while (got < 0 && errno == EINTR);
    ::close(fd);
    if (got > 0) line.assign(bytes, static_cast<size_t>(got));
  }
  errno = callers;
  return line;
}

inline double MachineLoadFactor() {
  std::istringstream loadavg(LoadSourceLine());
  loadavg.imbue(std::locale::classic());
  double load = 0.0, five = 0.0, fifteen = 0.0;
  if (!(loadavg >> load)) return 1.0;
  // "0.50 0.40 0.30 R/T ...": R runnable now (this thread among them).
  unsigned long runnable = 0;
  char slash = 0;
  if (loadavg >> five >> fifteen >> runnable >> slash && slash == '/' && runnable > 1)
    load = std::max(load, static_cast<double>(runnable - 1));
  const unsigned processors = std::max(1u, std::thread::hardware_concurrency());
  return std::max(1.0, load / processors);
}

// The most a wait that follows the load is stretched: a wait of `quiet`
// seconds of a quiet machine ends within kMaxLoadStretch * quiet seconds.
inline constexpr double kMaxLoadStretch = 4.0;

// A wait of `quiet` time of a quiet machine that follows the load: each slice
// of real time counts as 1/F of itself, F the load factor while it passes
// (read again at every slice), and the whole wait ends at its ceiling,
// kMaxLoadStretch * quiet of real time after it began, however loaded the
// machine is. Not thread-safe: one waiter.
class LoadStretchedWait {
 public:
  using Clock = std::chrono::steady_clock;
  using Seconds = std::chrono::duration<double>;

  explicit LoadStretchedWait(Seconds quiet)
      : quiet_(quiet.count()),
        last_(Clock::now()),
        ceiling_(last_ + std::chrono::duration_cast<Clock::duration>(quiet * kMaxLoadStretch)),
        factor_(std::min(MachineLoadFactor(), kMaxLoadStretch)) {}

  // True once the wait is over: its quiet time used, or its ceiling reached.
  bool Over() {
    Advance();
    return used_ >= quiet_ || last_ >= ceiling_;
  }

  // The real time to wait before asking Over again: at most `slice`, and no
  // later than the wait's end at the load of this moment.
  Seconds Next(Seconds slice) {
    Advance();
    factor_ = std::min(MachineLoadFactor(), kMaxLoadStretch);
    const double left = std::min((quiet_ - used_) * factor_, Seconds(ceiling_ - last_).count());
    return Seconds(std::clamp(left, 0.001, std::max(0.001, slice.count())));
  }

  // The real time after which the wait ends whatever the load.
  Seconds ceiling() const { return Seconds(quiet_ * kMaxLoadStretch); }

 private:
  void Advance() {
    const Clock::time_point now = Clock::now();
    used_ += Seconds(now - last_).count() / factor_;
    last_ = now;
  }

  double quiet_;
  double used_ = 0.0;
  Clock::time_point last_;
  Clock::time_point ceiling_;
  double factor_;
};

}  // namespace llog
