/*
 * Holds media assets by URL under one mutex until a caller takes them back out; clearing, which
 * destruction also does, cancels the loading of those still held.
 */
#include "editor2/preview2/SimpleAssetCache.h"

#include "llog/llog.h"

namespace cor {

SimpleAssetCache::~SimpleAssetCache() { Clear(); }

void SimpleAssetCache::AddItem(const std::string& url, std::shared_ptr<MediaAsset> asset) {
  // Declared before the lock, so that a replaced asset is released after the mutex is unlocked.
  std::shared_ptr<MediaAsset> replaced;
  std::lock_guard<std::mutex> lock(mutex_);
  auto itr = items_.find(url);
  if (itr != items_.end()) {
    LLOG(WARNING) << "asset cache for url [" << url << "] already exist. something maybe wrong!!! ";
    replaced = std::move(itr->second);
    itr->second = std::move(asset);
    return;
  }
  items_[url] = std::move(asset);
}

std::shared_ptr<MediaAsset> SimpleAssetCache::Take(const std::string& url) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto itr = items_.find(url);
  if (itr == items_.end()) return nullptr;
  std::shared_ptr<MediaAsset> asset = std::move(itr->second);
  // The entry goes too, so a second Take of the same URL gives null until it is added again.
  items_.erase(itr);
  return asset;
}

void SimpleAssetCache::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto& [url, asset] : items_) {
    if (asset) asset->CancelLoading();
  }
  items_.clear();
}

size_t SimpleAssetCache::Size() {
  std::lock_guard<std::mutex> lock(mutex_);
  return items_.size();
}

}  // namespace cor
