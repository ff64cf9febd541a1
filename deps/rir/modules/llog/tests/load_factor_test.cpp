// The load factor read from the load source, and the wait that follows the
// load up to its ceiling.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>

#include "llog/load_factor.h"

namespace {

unsigned processors() { return std::max(1u, std::thread::hardware_concurrency()); }

// A load of `times` the processors given to this process through the load
// source, for the life of the scope.
class GivenLoad {
 public:
  explicit GivenLoad(double times, const std::string& line = "")
      : path_(::testing::TempDir() + "llog-given-load-" + std::to_string(::getpid())) {
    std::ofstream(path_) << (line.empty() ? std::to_string(times * processors()) + " 0.00 0.00 1/1 1\n" : line);
    ::setenv("COR_LOAD_SOURCE", path_.c_str(), 1);
  }
  ~GivenLoad() {
    ::unsetenv("COR_LOAD_SOURCE");
    std::remove(path_.c_str());
  }

 private:
  std::string path_;
};

double secondsOf(llog::LoadStretchedWait& wait) {
  const auto begun = std::chrono::steady_clock::now();
  while (!wait.Over()) std::this_thread::sleep_for(wait.Next(std::chrono::milliseconds(50)));
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count();
}

TEST(LoadFactor, ReadsTheLoadSource) {
  struct Case {
    std::string line;
    double factor;
  } cases[] = {
      {std::to_string(3.0 * processors()) + " 1.00 1.00 1/200 9\n", 3.0},
      // More threads runnable now than the average says (this one among them).
      {"0.00 0.00 0.00 " + std::to_string(2 * processors() + 1) + "/300 9\n", 2.0},
      {"0.10 0.10 0.10 1/100 9\n", 1.0},
      {"not a load\n", 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    GivenLoad load(0.0, c.line);
    EXPECT_DOUBLE_EQ(llog::MachineLoadFactor(), c.factor);
  }
}

// At a load of 40 times the processors a wait ends at its ceiling, never
// later; at twice the processors it is stretched twice; on a quiet machine it
// takes its quiet time. Each wait takes at least that time (a sleep never
// ends early); only a hang past the ceiling is the fault checked here.
TEST(LoadStretchedWait, FollowsTheLoadUpToItsCeiling) {
  constexpr double kQuiet = 0.2;
  struct Case {
    double load, atLeast;
  } cases[] = {{1.0, kQuiet}, {2.0, 2 * kQuiet}, {40.0, kQuiet * llog::kMaxLoadStretch}};
  // A second of a busy scheduler, from the machine's real load.
  const double slack = llog::MachineLoadFactor();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.load);
    GivenLoad load(c.load);
    llog::LoadStretchedWait wait{std::chrono::duration<double>(kQuiet)};
    EXPECT_DOUBLE_EQ(wait.ceiling().count(), kQuiet * llog::kMaxLoadStretch);
    const double took = secondsOf(wait);
    EXPECT_GE(took, c.atLeast * 0.999);
    // The ceiling holds whatever the load given: past it by no more than
    // the scheduler's lateness.
    EXPECT_LT(took, kQuiet * llog::kMaxLoadStretch + slack);
  }
}

// A load source that would block a reader: a named pipe nobody writes, and
// one held open for writing that is never written. The wait reads a load of
// 1 from it at once and ends in its quiet time, within its ceiling; it never
// waits on the source. (The wait runs on a thread of its own, so that a
// reader that blocks fails the case instead of hanging the test.)
TEST(LoadSource, ABlockingSourceNeitherHoldsNorStretchesTheWait) {
  static constexpr double kQuiet = 0.2;
  const std::string pipe = ::testing::TempDir() + "llog-blocking-load-" + std::to_string(::getpid());
  const std::string plain = pipe + ".plain";
  std::ofstream(plain) << "0.00 0.00 0.00 1/1 1\n";
  const double slack = llog::MachineLoadFactor();
  for (const bool heldOpen : {false, true}) {
    SCOPED_TRACE(heldOpen ? "a pipe held open and never written" : "a pipe nobody writes");
    std::remove(pipe.c_str());
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // Read and write: the open returns at once and keeps the pipe written to.
    const int writer = heldOpen ? ::open(pipe.c_str(), O_RDWR | O_NONBLOCK) : -1;
    ASSERT_TRUE(!heldOpen || writer >= 0);
    ::setenv("COR_LOAD_SOURCE", pipe.c_str(), 1);
    struct Shared {
      std::mutex mutex;
      std::condition_variable cv;
      bool done = false;
      double factor = 0.0, took = 0.0;
    };
    auto shared = std::make_shared<Shared>();
    std::thread([shared] {
      const double factor = llog::MachineLoadFactor();
      llog::LoadStretchedWait wait{std::chrono::duration<double>(kQuiet)};
      const double took = secondsOf(wait);
      std::lock_guard<std::mutex> lock(shared->mutex);
      shared->factor = factor;
      shared->took = took;
      shared->done = true;
      shared->cv.notify_all();
    }).detach();
    bool done;
    {
      std::unique_lock<std::mutex> lock(shared->mutex);
      done = shared->cv.wait_for(lock, std::chrono::seconds(30), [&] { return shared->done; });
    }
    if (!done) {
      // A reader stuck in the pipe's open or read: a plain source from now
      // on, and a writer that comes and goes, which lets the open return
      // and the read end.
      ::setenv("COR_LOAD_SOURCE", plain.c_str(), 1);
      const int release = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
      if (release >= 0) ::close(release);
      if (writer >= 0) ::close(writer);
      std::unique_lock<std::mutex> lock(shared->mutex);
      shared->cv.wait_for(lock, std::chrono::seconds(30), [&] { return shared->done; });
    } else if (writer >= 0) {
      ::close(writer);
    }
    ::unsetenv("COR_LOAD_SOURCE");
    std::remove(pipe.c_str());
    ASSERT_TRUE(done) << "the wait was still reading its load source after 30 s";
    EXPECT_DOUBLE_EQ(shared->factor, 1.0);
    EXPECT_LT(shared->took, kQuiet * llog::kMaxLoadStretch + slack);
  }
  std::remove(plain.c_str());
}

}  // namespace
