// The shared job plumbing: the last reference to an export job may drop on
// one of the job's own threads, and the job must then end its threads without
// joining itself; an error slot keeps the first error of racing writers.
#include "exporter/ExportJob.h"

#include <future>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace cor {
namespace {

enum class DropOn { kDispatcher, kWriterQueue, kExtraQueue };

class LifetimeJob : public ExportJob {
 public:
  LifetimeJob(DropOn where, std::promise<void>& destroyed)
      : ExportJob(ExportJobKind::kSequence, "LifetimeJob"), where_(where), destroyed_(destroyed) {}
  ~LifetimeJob() override { destroyed_.set_value(); }

  void Start() override { Post(SequenceExporterEvents::kEventPrepare); }
  void Cancel() override {}
  int64_t GetEstimatedFileSize() override { return 0; }

  // Released by the test once it has dropped its own reference.
  std::promise<void> go;

  void HandleEvent(const std::shared_ptr<Event>& event) override {
    if (event->type() != SequenceExporterEvents::kEventPrepare) return;
    auto gate = go.get_future().share();
    switch (where_) {
      case DropOn::kDispatcher:
        // The state callback lets go of the job; the event's hold is the last.
        ReportState(kStateFinished, nullptr);
        break;
      case DropOn::kWriterQueue:
        MakeWriterQueue(4);
        DispatchWrite([gate] {
          gate.wait();
          return std::shared_ptr<Error>();
        });
        ReportState(kStateFinished, nullptr);
        break;
      case DropOn::kExtraQueue: {
        auto* queue = MakeQueue(4, "LifetimeQueue");
        MakeWriterQueue(4);
        DispatchOn(queue, [gate] { gate.wait(); });
        ReportState(kStateFinished, nullptr);
        break;
      }
    }
  }

 private:
  DropOn where_;
  std::promise<void>& destroyed_;
};

TEST(ExportJobLifetime, LastReferenceDroppedOnAJobThreadEndsTheJobCleanly) {
  for (DropOn where : {DropOn::kDispatcher, DropOn::kWriterQueue, DropOn::kExtraQueue}) {
    SCOPED_TRACE(static_cast<int>(where));
    std::promise<void> destroyed;
    auto job = std::make_shared<LifetimeJob>(where, destroyed);
    std::promise<void> finished;
    std::shared_ptr<LifetimeJob>* holder = &job;
    job->stateCallback = [&, holder](Exporter::State, int32_t, const std::shared_ptr<Error>&) {
      LifetimeJob* raw = holder->get();
      holder->reset();  // the caller lets go right after the final state
      raw->go.set_value();
      finished.set_value();
    };
    job->Start();
    finished.get_future().wait();
    EXPECT_EQ(job, nullptr);
    destroyed.get_future().wait();
  }
}

TEST(ExportErrorSlot, FirstOfRacingErrorsStays) {
  ExportErrorSlot slot;
  EXPECT_FALSE(slot.Set(nullptr));
  EXPECT_EQ(slot.Get(), nullptr);
  constexpr int kThreads = 8;
  std::vector<std::shared_ptr<Error>> errors;
  for (int i = 0; i < kThreads; ++i) errors.push_back(MakeError(100 + i, "test"));
  std::vector<int> won(kThreads, 0);
  std::promise<void> start;
  auto gate = start.get_future().share();
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i)
    threads.emplace_back([&, i] {
      gate.wait();
      won[i] = slot.Set(errors[i]) ? 1 : 0;
    });
  start.set_value();
  for (auto& t : threads) t.join();
  int winners = 0, winner = -1;
  for (int i = 0; i < kThreads; ++i)
    if (won[i]) ++winners, winner = i;
  ASSERT_EQ(winners, 1);
  EXPECT_EQ(slot.Get(), errors[winner]);
  EXPECT_FALSE(slot.Set(MakeError(1, "later")));
  EXPECT_EQ(slot.Get(), errors[winner]);
}

}  // namespace
}  // namespace cor
