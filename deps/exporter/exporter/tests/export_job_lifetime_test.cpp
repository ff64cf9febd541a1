// The last reference to an export job may drop on one of the job's own
// threads; the job must then end its threads without joining itself.
#include "exporter/ExportJob.h"

#include <future>
#include <string>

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

}  // namespace
}  // namespace cor
