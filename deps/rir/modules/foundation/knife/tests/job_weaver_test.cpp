#include "jobweaver/JobWeaver.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "test_sync.h"

using knife::Any;
using knife::Job;
using knife::JobWeaver;
using knife_test::Counter;
using knife_test::Gate;

namespace {

constexpr std::chrono::milliseconds kShortIdle{5};

std::shared_ptr<Job> BlockingJob(Gate* gate, Counter* started = nullptr) {
  return Job::Create([gate, started](Job*) {
    if (started) started->Add();
    gate->Wait();
    return Any(1);
  });
}

TEST(JobWeaverTest, ThreadsGrowOnlyWhilePendingJobsOutnumberThem) {
  // Every job blocks, so each started thread keeps its job. With at least
  // 2 * max - 1 jobs the count is exactly max whatever the timing.
  struct Case {
    int32_t maxThreads;
    int jobs;
  };
  for (const Case c : {Case{1, 3}, Case{2, 3}, Case{3, 5}, Case{4, 7}}) {
    Gate gate;
    JobWeaver weaver(c.maxThreads, "JobWeaver");
    std::vector<std::shared_ptr<Job>> jobs;
    for (int i = 0; i < c.jobs; ++i) {
      jobs.push_back(BlockingJob(&gate));
      weaver.AddJob(jobs.back());
      EXPECT_LE(weaver.ActiveThreadCount(), c.maxThreads);
    }
    EXPECT_EQ(weaver.ActiveThreadCount(), c.maxThreads) << "max " << c.maxThreads;
    gate.Open();
    weaver.Finish();
    EXPECT_EQ(weaver.ActiveThreadCount(), 0);
    for (auto& job : jobs) EXPECT_EQ(job->GetStatus(), Job::COMPLETE);
  }
}

TEST(JobWeaverTest, BusyThreadPlusOneNewJobStartsNoSecondThread) {
  Gate gate;
  Counter started;
  JobWeaver weaver(2, "JobWeaver");
  auto first = BlockingJob(&gate, &started);
  weaver.AddJob(first);
  started.WaitFor(1);  // the only thread now runs the first job
  auto second = BlockingJob(&gate, &started);
  weaver.AddJob(second);
  EXPECT_EQ(weaver.ActiveThreadCount(), 1);
  EXPECT_EQ(second->GetStatus(), Job::NOT_START);
  gate.Open();
  weaver.Finish();
  EXPECT_EQ(first->GetStatus(), Job::COMPLETE);
  EXPECT_EQ(second->GetStatus(), Job::COMPLETE);
}

TEST(JobWeaverTest, IdleWorkersLeaveAndNewOnesStartLater) {
  JobWeaver weaver(2, "JobWeaver", kShortIdle);
  auto job = Job::Create([](Job*) { return Any(); });
  weaver.AddJob(job);
  job->Wait();
  weaver.WaitForActiveThreadsAtMost(0);  // returns once the idle period ran out
  EXPECT_EQ(weaver.ActiveThreadCount(), 0);

  // The next job joins the exited thread and gets a fresh one.
  Gate gate;
  auto again = BlockingJob(&gate);
  weaver.AddJob(again);
  EXPECT_EQ(weaver.ActiveThreadCount(), 1);
  gate.Open();
  again->Wait();
  weaver.WaitForActiveThreadsAtMost(0);
  weaver.Finish();
  EXPECT_EQ(again->GetStatus(), Job::COMPLETE);
}

TEST(JobWeaverTest, CancelMarksPendingJobsCanceledWithoutRunningThem) {
  Gate gate;
  Counter started;
  JobWeaver weaver(1, "GlobalImageClipReader");
  auto running = Job::Create([&](Job* self) {
    started.Add();
    gate.Wait();
    if (self->IsCanceled()) self->SetCanceled();
    return Any();
  });
  std::atomic<int> pendingCalls{0};
  std::vector<std::shared_ptr<Job>> pending;
  weaver.AddJob(running);
  started.WaitFor(1);
  for (int i = 0; i < 3; ++i) {
    pending.push_back(Job::Create([&](Job*) {
      ++pendingCalls;
      return Any();
    }));
    weaver.AddJob(pending.back());
  }
  weaver.Cancel();
  gate.Open();
  weaver.Finish();
  EXPECT_EQ(running->GetStatus(), Job::CANCELED);
  EXPECT_EQ(pendingCalls.load(), 0);
  for (auto& job : pending) {
    EXPECT_EQ(job->GetStatus(), Job::CANCELED);
    EXPECT_TRUE(job->WaitFor(0));
  }
}

TEST(JobWeaverTest, FinishRunsEveryQueuedJob) {
  JobWeaver idle(3, "JobWeaver");
  idle.Finish();  // nothing queued: returns at once

  JobWeaver weaver(3, "JobWeaver");
  std::atomic<int> ran{0};
  std::vector<std::shared_ptr<Job>> jobs;
  for (int i = 0; i < 50; ++i) {
    jobs.push_back(Job::Create([&ran](Job*) {
      ++ran;
      return Any();
    }));
    weaver.AddJob(jobs.back());
  }
  weaver.Finish();
  EXPECT_EQ(ran.load(), 50);
  for (auto& job : jobs) EXPECT_EQ(job->GetStatus(), Job::COMPLETE);
}

TEST(JobWeaverTest, UnusedWeaverIsDestroyedSilently) {
  testing::internal::CaptureStdout();
  { JobWeaver weaver(8, "GlobalImageClipReader"); }
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(JobWeaverTest, WorkerWritesStartAndEndLines) {
  testing::internal::CaptureStdout();
  {
    JobWeaver weaver(1, "JobWeaver");
    auto job = Job::Create([](Job*) { return Any(); });
    weaver.AddJob(job);
    weaver.Finish();
  }
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("JobWeaver.cpp:"), std::string::npos) << out;
  EXPECT_NE(out.find("JobWeaver working thread start: "), std::string::npos) << out;
  EXPECT_NE(out.find("JobWeaver working thread end: "), std::string::npos) << out;
  EXPECT_NE(out.find("ms\n"), std::string::npos) << out;
}

TEST(JobWeaverDeathTest, MisuseIsFatal) {
  knife_test::UseThreadsafeDeathTests();
  auto quick = [] { return Job::Create([](Job*) { return Any(); }); };
  EXPECT_DEATH(
      {
        JobWeaver weaver(0, "JobWeaver");
        weaver.AddJob(quick());
      },
      "CHECK_OP\\(maxThreadCount_, 0, >\\)");
  EXPECT_DEATH(
      {
        JobWeaver weaver(2, "JobWeaver");
        weaver.Cancel();
        weaver.AddJob(quick());
      },
      "!cancel_ && !finish_");
  EXPECT_DEATH(
      {
        JobWeaver weaver(2, "JobWeaver");
        weaver.Finish();
        weaver.AddJob(quick());
      },
      "!cancel_ && !finish_");
  EXPECT_DEATH(
      {
        auto* weaver = new JobWeaver(2, "JobWeaver");
        auto job = Job::Create([weaver](Job*) {
          weaver->Finish();
          return Any();
        });
        weaver->AddJob(job);
        job->Wait();
      },
      "Can't call Finish in job working thread");
  EXPECT_DEATH(
      {
        Gate never;
        auto* weaver = new JobWeaver(2, "DecoderPool");
        weaver->AddJob(BlockingJob(&never));
        delete weaver;
      },
      "must Finish\\(\\) before destruct. \\(DecoderPool\\)");
}

}  // namespace
