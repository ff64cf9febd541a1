/*
 * Holds idle decoder outputs under a url and stream specifier and gives one up to a caller on
 * request. KeepDecoders trims the set to a wanted list and turns the rest into release jobs on
 * worker threads, which the wait methods then block on. Idle items and pending jobs have a mutex
 * each; the two are never held together, and neither is held during a wait.
 */
#include "player/DecoderPool.h"

#include <algorithm>

#include "editor2/reader/MediaAssetReaderOutput.h"
#include "jobweaver/Job.h"
#include "jobweaver/JobWeaver.h"

namespace cor {

namespace {
constexpr int32_t kReleaseThreads = 6;
}  // namespace

DecoderPool::DecoderPool()
    : weaver_(std::make_unique<knife::JobWeaver>(kReleaseThreads, "JobWeaver")) {}

DecoderPool::~DecoderPool() {
  weaver_->Finish();
  weaver_.reset();
  pendingReleases_.clear();
  items_.clear();
}

void DecoderPool::AddDecoder(const std::string& url, const std::string& streamSpecifier,
                             std::shared_ptr<MediaAssetReaderFrameOutput> output) {
  auto item = std::make_shared<DecoderItem>(DecoderItem{url, streamSpecifier, std::move(output)});
  std::lock_guard<std::mutex> lock(itemsMutex_);
  items_.push_back(std::move(item));
}

// Ownership moves to the caller and the entry leaves the pool. With duplicate keys the first in
// list order goes; without a match the result is null.
std::shared_ptr<MediaAssetReaderFrameOutput> DecoderPool::TakeDecoder(
    const std::string& url, const std::string& streamSpecifier) {
  std::lock_guard<std::mutex> lock(itemsMutex_);
  for (auto itr = items_.begin(); itr != items_.end(); ++itr) {
    if ((*itr)->url == url && (*itr)->streamSpecifier == streamSpecifier) {
      auto output = std::move((*itr)->output);
      items_.erase(itr);
      return output;
    }
  }
  return nullptr;
}

void DecoderPool::KeepDecoders(const KeepList& keep) {
  std::list<std::shared_ptr<knife::Job>> jobs;
  {
    std::lock_guard<std::mutex> lock(itemsMutex_);
    // Claiming from a copy uses up one entry per wanted key. With items A, A, B and a keep list of
    // A, one A stays while the other A and B are released.
    std::list<std::shared_ptr<DecoderItem>> working = items_;
    std::list<std::shared_ptr<DecoderItem>> claimed;
    for (const auto& wanted : keep) {
      // Named members, not a structured binding: clang before 16 cannot capture one in a lambda.
      const auto& url = wanted.first;
      const auto& specifier = wanted.second;
      auto itr = std::find_if(working.begin(), working.end(), [&url, &specifier](const auto& item) {
        return item->url == url && item->streamSpecifier == specifier;
      });
      if (itr == working.end()) continue;
      claimed.push_back(*itr);
      working.erase(itr);
    }
    for (const auto& item : items_) {
      // Compares pointers, not keys, so an unclaimed duplicate is still released.
      if (std::find(claimed.begin(), claimed.end(), item) != claimed.end()) continue;
      // The job holds the item; the output goes with the job's last reference,
      // on the worker thread.
      auto job = knife::Job::Create([held = item](knife::Job*) mutable {
        if (held->output) held->output->Release();
        held->output.reset();
        held.reset();
        return knife::Any();
      });
      weaver_->AddJob(job);
      jobs.push_back(std::move(job));
    }
    items_ = std::move(claimed);
  }
  std::lock_guard<std::mutex> lock(pendingMutex_);
  pendingReleases_.splice(pendingReleases_.end(), jobs);
}

// Waits on a snapshot, so KeepDecoders can add jobs meanwhile; those are not waited for.
void DecoderPool::WaitReleaseJobs() {
  std::list<std::shared_ptr<knife::Job>> copy;
  {
    std::lock_guard<std::mutex> lock(pendingMutex_);
    copy = pendingReleases_;
  }
  ++waiting_;
  for (const auto& job : copy) job->Wait();
  --waiting_;
  std::lock_guard<std::mutex> lock(pendingMutex_);
  for (const auto& job : copy) {
    // Another waiter may have removed the same job already, hence the fresh search.
    auto itr = std::find(pendingReleases_.begin(), pendingReleases_.end(), job);
    if (itr != pendingReleases_.end()) pendingReleases_.erase(itr);
  }
}

std::future<void> DecoderPool::WaitReleaseJobsAsync() {
  // The pool must be owned by a shared_ptr. The weak reference lets a pool that dies before the
  // task starts be skipped.
  std::weak_ptr<DecoderPool> weak = shared_from_this();
  return std::async(std::launch::async, [weak] {
    if (auto pool = weak.lock()) pool->WaitReleaseJobs();
  });
}

size_t DecoderPool::IdleCount() {
  std::lock_guard<std::mutex> lock(itemsMutex_);
  return items_.size();
}

std::vector<std::shared_ptr<DecoderPool::DecoderItem>> DecoderPool::Items() {
  std::lock_guard<std::mutex> lock(itemsMutex_);
  return {items_.begin(), items_.end()};
}

size_t DecoderPool::PendingReleaseCount() {
  std::lock_guard<std::mutex> lock(pendingMutex_);
  return pendingReleases_.size();
}

}  // namespace cor
