#include "player/DecoderPool.h"

#include "editor2/reader/MediaAssetReaderOutput.h"

namespace cor {

DecoderPool::~DecoderPool() = default;

std::shared_ptr<MediaAssetReaderFrameOutput> DecoderPool::TakeOutput(
    const std::string& url, const std::string& streamSpecifier) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto itr = idle_.find({url, streamSpecifier});
  if (itr == idle_.end()) return nullptr;
  auto output = std::move(itr->second);
  idle_.erase(itr);
  return output;
}

void DecoderPool::PutOutput(const std::string& url, const std::string& streamSpecifier,
                            std::shared_ptr<MediaAssetReaderFrameOutput> output) {
  std::lock_guard<std::mutex> lock(mutex_);
  idle_[{url, streamSpecifier}] = std::move(output);
}

std::future<void> DecoderPool::AcquireInitPermit() {
  return std::async(std::launch::async, [] {});
}

size_t DecoderPool::IdleCount() {
  std::lock_guard<std::mutex> lock(mutex_);
  return idle_.size();
}

}  // namespace cor
