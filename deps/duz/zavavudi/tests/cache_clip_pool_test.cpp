// Decoder pool: parking, taking and keeping decoder outputs, and the release
// jobs that tear the others down on the pool's worker threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "av_toolbox/media_asset.h"
#include "cache_clip_fixtures.h"
#include "player_test_util.h"
#include "editor2/reader/MediaAssetReaderOutput.h"
#include "llog/llog.h"
#include "player/DecoderPool.h"

namespace {

using cor::DecoderPool;

// What happened to the test outputs: which were destroyed, on which thread,
// and whether their decoder had been released first.
struct Trace {
  struct Death {
    std::string label;
    uint32_t thread = 0;
    bool releasedFirst = false;
  };
  std::mutex mutex;
  std::vector<Death> deaths;

  void Add(Death d) {
    std::lock_guard<std::mutex> lock(mutex);
    deaths.push_back(std::move(d));
  }
  std::vector<Death> Snapshot() {
    std::lock_guard<std::mutex> lock(mutex);
    return deaths;
  }
};

// A frame output with an opened decoder that records its destruction; a gate
// holds its destructor (and so its release job) until the test opens it.
class TracedOutput : public cor::MediaAssetReaderFrameOutput {
 public:
  TracedOutput(std::shared_ptr<cor::MediaAssetTrack> track, std::string label,
               std::shared_ptr<Trace> trace, std::shared_future<void> gate = {})
      : MediaAssetReaderFrameOutput(std::move(track), {}, nullptr), label_(std::move(label)),
        trace_(std::move(trace)), gate_(std::move(gate)) {
    EXPECT_EQ(Open(), nullptr);
    EXPECT_NE(decoder_for_testing(), nullptr);
  }
  ~TracedOutput() override {
    if (gate_.valid()) gate_.wait();
    trace_->Add({label_, llog::CurrentThreadId(), decoder_for_testing() == nullptr});
  }
  const std::string& label() const { return label_; }

 private:
  std::string label_;
  std::shared_ptr<Trace> trace_;
  std::shared_future<void> gate_;
};

class DecoderPoolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    asset_ = std::make_shared<cor::MediaAsset>(cliptest::Files().video);
    ASSERT_EQ(asset_->Load(cor::kNoNetworkId), nullptr);
    track_ = asset_->GetTracksWithMediaType(AVMEDIA_TYPE_VIDEO).front();
    trace_ = std::make_shared<Trace>();
  }
  std::shared_ptr<TracedOutput> Output(const std::string& label,
                                       std::shared_future<void> gate = {}) {
    return std::make_shared<TracedOutput>(track_, label, trace_, std::move(gate));
  }
  // Every release ran on a weaver worker, after its decoder was released.
  void ExpectReleasedOnWorkers(const std::string& log, const std::vector<std::string>& labels) {
    auto deaths = trace_->Snapshot();
    std::vector<std::string> seen;
    for (const auto& d : deaths) {
      seen.push_back(d.label);
      EXPECT_NE(d.thread, llog::CurrentThreadId()) << d.label;
      EXPECT_TRUE(d.releasedFirst) << d.label;
      EXPECT_NE(log.find("JobWeaver working thread start: " + std::to_string(d.thread)),
                std::string::npos)
          << d.label << " died on thread " << d.thread;
    }
    std::sort(seen.begin(), seen.end());
    auto want = labels;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(seen, want);
  }

  std::shared_ptr<cor::MediaAsset> asset_;
  std::shared_ptr<cor::MediaAssetTrack> track_;
  std::shared_ptr<Trace> trace_;
};

struct Parked {
  const char* label;
  const char* url;
  const char* spec;
};

using Pair = DecoderPool::KeepList::value_type;

struct PoolCase {
  const char* name;
  std::vector<Parked> parked;  // in parking order
  bool keep;                   // KeepDecoders is called with keepList
  DecoderPool::KeepList keepList;
  std::vector<std::string> kept;      // the parked labels afterwards, in list order
  std::vector<std::string> released;  // destroyed by release jobs
  // Then one TakeDecoder each: the label it gives ("" for none).
  std::vector<std::pair<Pair, std::string>> takes;
};

class DecoderPoolTableTest : public DecoderPoolTest,
                             public ::testing::WithParamInterface<PoolCase> {};

std::string Label(const std::shared_ptr<cor::MediaAssetReaderFrameOutput>& output) {
  auto traced = std::dynamic_pointer_cast<TracedOutput>(output);
  return traced ? traced->label() : std::string();
}

TEST_P(DecoderPoolTableTest, ParkKeepAndTake) {
  const PoolCase& c = GetParam();
  auto pool = std::make_shared<DecoderPool>();
  std::vector<std::shared_ptr<cor::MediaAssetReaderFrameOutput>> taken;
  std::string log = playertest::CaptureLog([&] {
    for (const auto& p : c.parked) pool->AddDecoder(p.url, p.spec, Output(p.label));
    if (c.keep) {
      pool->KeepDecoders(c.keepList);
      pool->WaitReleaseJobs();
      EXPECT_EQ(pool->PendingReleaseCount(), 0u);
    }
  });
  std::vector<std::string> kept;
  for (const auto& item : pool->Items()) kept.push_back(Label(item->output));
  EXPECT_EQ(kept, c.kept);
  ExpectReleasedOnWorkers(log, c.released);
  for (const auto& [pair, label] : c.takes) {
    taken.push_back(pool->TakeDecoder(pair.first, pair.second));
    EXPECT_EQ(Label(taken.back()), label) << pair.first << " " << pair.second;
  }
}

const std::string kA = "/m/a.mp4";
const std::string kB = "/m/b.mp4";
const std::string kC = "/m/c.mp4";

INSTANTIATE_TEST_SUITE_P(
    Cases, DecoderPoolTableTest,
    ::testing::Values(
        PoolCase{"OlderOfOnePairIsTakenFirst",
                 {{"a1", "/m/a.mp4", "v:0"}, {"a2", "/m/a.mp4", "v:0"}},
                 false,
                 {},
                 {"a1", "a2"},
                 {},
                 {{{kA, "v:0"}, "a1"}, {{kA, "v:0"}, "a2"}, {{kA, "v:0"}, ""}}},
        PoolCase{"PairsCompareAsExactBytes",
                 {{"a", "/m/a.mp4", "v:0"}, {"aa", "/m/a.mp4", "a:0"}},
                 false,
                 {},
                 {"a", "aa"},
                 {},
                 {{{kA, "a:0"}, "aa"}, {{"/M/A.MP4", "v:0"}, ""}, {{kA, "v:0 "}, ""},
                  {{kA, "v:0"}, "a"}}},
        PoolCase{"KeepListOrderHolds",
                 {{"a", "/m/a.mp4", "v:0"}, {"b", "/m/b.mp4", "v:0"}, {"c", "/m/c.mp4", "v:0"}},
                 true,
                 {{kC, "v:0"}, {kA, "v:0"}},
                 {"c", "a"},
                 {"b"},
                 {{{kB, "v:0"}, ""}}},
        PoolCase{"PairNamedTwiceKeepsTwo",
                 {{"a1", "/m/a.mp4", "v:0"}, {"b", "/m/b.mp4", "v:0"}, {"a2", "/m/a.mp4", "v:0"},
                  {"a3", "/m/a.mp4", "v:0"}},
                 true,
                 {{kA, "v:0"}, {kB, "a:0"}, {kA, "v:0"}},
                 {"a1", "a2"},
                 {"b", "a3"},
                 {{{kA, "v:0"}, "a1"}, {{kA, "v:0"}, "a2"}, {{kA, "v:0"}, ""}}},
        PoolCase{"EmptyListReleasesAll",
                 {{"a", "/m/a.mp4", "v:0"}, {"b", "/m/b.mp4", "a:0"}},
                 true,
                 {},
                 {},
                 {"a", "b"},
                 {{{kA, "v:0"}, ""}, {{kB, "a:0"}, ""}}},
        PoolCase{"EmptyPoolKeepsNothing", {}, true, {{kA, "v:0"}}, {}, {}, {{{kA, "v:0"}, ""}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Waiting: jobs pending when a wait begins are waited for and forgotten; a
// job added while it waits is neither; a finished job stays listed until the
// next wait.
TEST_F(DecoderPoolTest, WaitCoversOnlyJobsPendingWhenItBegan) {
  std::string log = playertest::CaptureLog([&] {
    auto pool = std::make_shared<DecoderPool>();
    pool->WaitReleaseJobs();  // nothing pending: returns at once
    std::promise<void> openA, openB;
    pool->AddDecoder(kA, "v:0", Output("a", openA.get_future().share()));
    pool->KeepDecoders({});
    EXPECT_EQ(pool->PendingReleaseCount(), 1u);
    std::thread waiter([&] { pool->WaitReleaseJobs(); });
    while (pool->WaitingCount() == 0) std::this_thread::yield();
    pool->AddDecoder(kB, "v:0", Output("b", openB.get_future().share()));
    pool->KeepDecoders({});
    EXPECT_EQ(pool->PendingReleaseCount(), 2u);
    openA.set_value();
    waiter.join();  // returns with b's job still running
    EXPECT_EQ(pool->PendingReleaseCount(), 1u);
    auto deaths = trace_->Snapshot();
    ASSERT_EQ(deaths.size(), 1u);
    EXPECT_EQ(deaths[0].label, "a");
    openB.set_value();
    while (trace_->Snapshot().size() < 2) std::this_thread::yield();
    // b's job has finished; it stays listed until a wait removes it.
    EXPECT_EQ(pool->PendingReleaseCount(), 1u);
    pool->WaitReleaseJobs();
    EXPECT_EQ(pool->PendingReleaseCount(), 0u);
  });
  ExpectReleasedOnWorkers(log, {"a", "b"});
}

// Destroying the pool runs queued releases to their end first, on the workers.
TEST_F(DecoderPoolTest, DestructionWaitsForQueuedReleases) {
  std::vector<std::string> labels;
  std::string log = playertest::CaptureLog([&] {
    auto pool = std::make_shared<DecoderPool>();
    for (int i = 0; i < 10; ++i) {
      labels.push_back("o" + std::to_string(i));
      pool->AddDecoder(kA, "v:0", Output(labels.back()));
    }
    pool->KeepDecoders({});
    pool.reset();
    EXPECT_EQ(trace_->Snapshot().size(), labels.size());
  });
  ExpectReleasedOnWorkers(log, labels);
}

// Parked outputs that no release job took die with the pool, on its thread.
TEST_F(DecoderPoolTest, ParkedOutputsDieWithThePool) {
  auto pool = std::make_shared<DecoderPool>();
  pool->AddDecoder(kA, "v:0", Output("a"));
  pool.reset();
  auto deaths = trace_->Snapshot();
  ASSERT_EQ(deaths.size(), 1u);
  EXPECT_EQ(deaths[0].thread, llog::CurrentThreadId());
  EXPECT_FALSE(deaths[0].releasedFirst);
}

// The asynchronous wait holds the pool only weakly: whether its task starts
// before or after the pool is gone, it completes, and destroying the future
// blocks until it has.
TEST_F(DecoderPoolTest, AsyncWaitOutlivesThePool) {
  for (int round = 0; round < 20; ++round) {
    std::promise<void> open;
    std::future<void> wait;
    {
      auto pool = std::make_shared<DecoderPool>();
      pool->AddDecoder(kA, "v:0", Output("r" + std::to_string(round), open.get_future().share()));
      pool->KeepDecoders({});
      wait = pool->WaitReleaseJobsAsync();
      open.set_value();
    }  // the pool goes here or on the wait's thread, whichever lets it go last
    wait.get();
  }
  EXPECT_EQ(trace_->Snapshot().size(), 20u);
  // A pool not owned by a shared pointer cannot hand out the wait.
  DecoderPool plain;
  EXPECT_THROW(plain.WaitReleaseJobsAsync(), std::bad_weak_ptr);
}

TEST_F(DecoderPoolTest, AsyncWaitBlocksUntilEarlierReleasesAreDone) {
  auto pool = std::make_shared<DecoderPool>();
  std::promise<void> open;
  pool->AddDecoder(kA, "v:0", Output("a", open.get_future().share()));
  pool->KeepDecoders({});
  auto wait = pool->WaitReleaseJobsAsync();
  EXPECT_EQ(trace_->Snapshot().size(), 0u);
  open.set_value();
  wait = std::future<void>();  // blocks until the release has run
  EXPECT_EQ(trace_->Snapshot().size(), 1u);
  EXPECT_EQ(pool->PendingReleaseCount(), 0u);
}

}  // namespace
