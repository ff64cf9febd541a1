#include "jobweaver/Job.h"

#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "test_sync.h"

using knife::Any;
using knife::Job;
using knife::JobValue;
using knife_test::Gate;

namespace {

struct Recorded {
  std::string name;
  int32_t status;
  double progress;
};

// Collects the notifications of one job.
struct Recorder {
  std::vector<Recorded> events;
  Job::NotifyFunction Function() {
    return [this](const std::string& name, const JobValue& v, const Any&) {
      events.push_back({name, v.intValue, v.doubleValue});
    };
  }
};

TEST(JobTest, RunStoresResultAndNotifiesEachStatus) {
  Recorder rec;
  auto job = Job::Create([](Job*) { return Any(42); }, rec.Function());
  EXPECT_EQ(job->GetStatus(), Job::NOT_START);
  EXPECT_TRUE(job->GetResult().Is<void>());
  job->Run();
  EXPECT_EQ(job->GetStatus(), Job::COMPLETE);
  EXPECT_EQ(job->GetResult().AnyCast<int>(), 42);
  ASSERT_EQ(rec.events.size(), 2u);
  EXPECT_EQ(rec.events[0].name, "status");
  EXPECT_EQ(rec.events[0].status, Job::EXECUTING);
  EXPECT_EQ(rec.events[1].status, Job::COMPLETE);
  EXPECT_TRUE(job->WaitFor(0));
}

TEST(JobTest, CancelBeforeRunNeverCallsTheWorkFunction) {
  Recorder rec;
  bool called = false;
  auto job = Job::Create([&](Job*) {
    called = true;
    return Any();
  }, rec.Function());
  EXPECT_EQ(job->Cancel(), 0);
  EXPECT_EQ(job->Cancel(), 1);
  EXPECT_TRUE(job->IsCanceled());
  job->Run();
  EXPECT_FALSE(called);
  EXPECT_EQ(job->GetStatus(), Job::CANCELED);
  EXPECT_TRUE(job->WaitFor(10));
  ASSERT_EQ(rec.events.size(), 1u);
  EXPECT_EQ(rec.events[0].status, Job::CANCELED);
}

TEST(JobTest, WorkFunctionThatGivesUpEndsCanceledWithItsResult) {
  Gate started, go;
  auto job = Job::Create([&](Job* self) {
    started.Open();
    go.Wait();
    if (self->IsCanceled()) {
      self->SetCanceled();
      return Any(std::string("partial"));
    }
    return Any(std::string("full"));
  });
  std::thread worker([&] { job->Run(); });
  started.Wait();
  EXPECT_EQ(job->GetStatus(), Job::EXECUTING);
  EXPECT_FALSE(job->WaitFor(10));  // still running: the wait times out
  job->Cancel();
  go.Open();
  job->Wait();
  worker.join();
  EXPECT_EQ(job->GetStatus(), Job::CANCELED);
  EXPECT_EQ(job->GetResult().AnyCast<std::string>(), "partial");
}

TEST(JobTest, ProgressNotificationThreshold) {
  struct Case {
    float from, to;
    bool notifies;
  };
  const Case cases[] = {
      {0.5f, 0.505f, false}, {0.5f, 0.51f, true}, {0.5f, 0.49f, true},
      {0.5f, 0.5f, false},   {0.0f, 1.0f, true},  {0.3f, 0.3099f, false},
  };
  for (const Case& c : cases) {
    Recorder rec;
    auto job = Job::Create([](Job*) { return Any(); }, rec.Function());
    job->SetProgress(c.from);
    rec.events.clear();
    job->SetProgress(c.to);
    EXPECT_FLOAT_EQ(job->GetProgress(), c.to);
    ASSERT_EQ(rec.events.size(), c.notifies ? 1u : 0u) << c.from << " -> " << c.to;
    if (c.notifies) {
      EXPECT_EQ(rec.events[0].name, "progress");
      EXPECT_DOUBLE_EQ(rec.events[0].progress, static_cast<double>(c.to));
    }
  }
}

TEST(JobTest, PrintJobStatusNames) {
  const std::pair<Job::Status, const char*> names[] = {{Job::NOT_START, "NOT_START"},
                                                       {Job::EXECUTING, "EXECUTING"},
                                                       {Job::CANCELED, "CANCELED"},
                                                       {Job::COMPLETE, "COMPLETE"}};
  for (const auto& [status, name] : names) {
    std::ostringstream os;
    knife::PrintJobStatus(os, status);
    EXPECT_EQ(os.str(), name);
  }
  std::ostringstream os;
  try {
    knife::PrintJobStatus(os, static_cast<Job::Status>(2));
    FAIL() << "status 2 has no name";
  } catch (const std::out_of_range& e) {
    EXPECT_STREQ(e.what(), "invalid map<K, T> key");
  }
}

TEST(JobDeathTest, DestroyedWhileExecuting) {
  knife_test::UseThreadsafeDeathTests();
  EXPECT_DEATH(
      {
        Gate started;
        Gate never;
        auto job = Job::Create([&](Job*) {
          started.Open();
          never.Wait();
          return Any();
        });
        Job* raw = job.get();
        std::thread([raw] { raw->Run(); }).detach();
        started.Wait();
        job.reset();
      },
      "current status: EXECUTING");
}

TEST(JobDeathTest, NeedsAWorkFunction) {
  knife_test::UseThreadsafeDeathTests();
  EXPECT_DEATH(Job::Create(nullptr), "Check failed \\(work\\)");
}

}  // namespace
