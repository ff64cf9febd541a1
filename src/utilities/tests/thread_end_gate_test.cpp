// The gate that orders a thread's end before its owner's deletions: opened
// by the thread's finished, or by the owner's pass when finished never
// reached it; nothing it armed outlives the pass.
#include <gtest/gtest.h>

#include <QThread>

#include <future>
#include <mutex>

#include "utilities/thread_end_gate.h"
#include "llog_testing/wait_limit.h"

namespace atelier::util {
namespace {

// With its signals cut the gate frees what it armed but orders nothing: a
// thread's last accesses reach its owner through a lock of their own, as the
// exporter's members do through its mutex, and as `ended` does here.
class GatedThread final : public QThread {
 public:
  ThreadEndGate gate;
  std::promise<void> armed;
  std::promise<void> go;
  std::mutex ended;

 protected:
  void run() override {
    gate.arm();
    armed.set_value();
    go.get_future().wait();
    std::lock_guard<std::mutex> last(ended);
  }
};

TEST(ThreadEndGateTest, NothingArmedOutlivesThePassWhetherOrNotFinishedReachedTheGate) {
  struct Case {
    const char* name;
    bool cutSignals;  // the owner cuts every signal of the thread before its end
    int runs;
  };
  for (const Case& c : {Case{"finished reaches the gate", false, 1}, Case{"signals cut before the end", true, 1},
                        Case{"a thread run twice", false, 2}, Case{"run twice, signals cut", true, 2}}) {
    SCOPED_TRACE(c.name);
    const int before = ThreadEndGate::armedGates();
    {
      GatedThread thread;
      for (int run = 0; run < c.runs; ++run) {
        thread.armed = {};
        thread.go = {};
        thread.start();
        thread.armed.get_future().wait();
        EXPECT_EQ(ThreadEndGate::armedGates(), before + 1);
        if (c.cutSignals) QObject::disconnect(&thread, nullptr, nullptr, nullptr);
        thread.go.set_value();
        ASSERT_TRUE(thread.wait(llog_testing::WaitLimitMs(60000)));
        { std::lock_guard<std::mutex> after(thread.ended); }
        thread.gate.pass();
        EXPECT_EQ(ThreadEndGate::armedGates(), before);
      }
    }
    EXPECT_EQ(ThreadEndGate::armedGates(), before);
  }
}

}  // namespace
}  // namespace atelier::util
