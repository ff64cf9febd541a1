// cor::DecoderPool: decoder outputs parked between clips, kept by (url,
// stream specifier) for a reader that connects to the same file and track
// again, and released on the pool's own worker threads when the next clip
// will not take them back.
#pragma once

#include <atomic>
#include <cstddef>
#include <future>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace knife {
class Job;
class JobWeaver;
}  // namespace knife

namespace cor {

class MediaAssetReaderFrameOutput;

class DecoderPool : public std::enable_shared_from_this<DecoderPool> {
 public:
  // A parked output with its decoder still open. The pool's list and a
  // release job may hold it at the same time.
  struct DecoderItem {
    std::string url;
    std::string streamSpecifier;
    std::shared_ptr<MediaAssetReaderFrameOutput> output;
  };
  // (url, stream specifier) pairs, compared as exact byte strings.
  using KeepList = std::vector<std::pair<std::string, std::string>>;

  DecoderPool();
  // Runs every queued release to its end and joins the workers; outputs still
  // parked are destroyed on the calling thread. Never on a worker thread.
  ~DecoderPool();

  DecoderPool(const DecoderPool&) = delete;
  DecoderPool& operator=(const DecoderPool&) = delete;

  // Parks the output at the end of the list; several may share one pair.
  void AddDecoder(const std::string& url, const std::string& streamSpecifier,
                  std::shared_ptr<MediaAssetReaderFrameOutput> output);
  // Removes and returns the oldest output parked under the pair, or none.
  std::shared_ptr<MediaAssetReaderFrameOutput> TakeDecoder(const std::string& url,
                                                           const std::string& streamSpecifier);
  // Every parked output that the list does not claim (each pair claims at
  // most one, oldest first) is handed to a release job; the claimed ones stay
  // in the order of the list.
  void KeepDecoders(const KeepList& keep);
  // Blocks until every release job pending when the call began has finished.
  void WaitReleaseJobs();
  // WaitReleaseJobs on a thread of its own; destroying the future blocks until
  // it has run. Does nothing when the pool is gone by then. The pool must be
  // owned by a shared pointer (std::bad_weak_ptr otherwise).
  std::future<void> WaitReleaseJobsAsync();

  // Diagnostics and tests.
  size_t IdleCount();
  // The parked items, in list order.
  std::vector<std::shared_ptr<DecoderItem>> Items();
  size_t PendingReleaseCount();
  // Calls of WaitReleaseJobs that have taken their list and are waiting.
  int WaitingCount() const { return waiting_.load(); }

 private:
  std::list<std::shared_ptr<DecoderItem>> items_;
  std::mutex itemsMutex_;
  std::mutex pendingMutex_;
  std::list<std::shared_ptr<knife::Job>> pendingReleases_;
  std::unique_ptr<knife::JobWeaver> weaver_;
  std::atomic<int> waiting_{0};
};

}  // namespace cor
