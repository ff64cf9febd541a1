// cor::SimpleAssetCache: a hand-over box of opened media assets keyed by URL;
// each stored asset is handed out once.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "av_toolbox/media_asset.h"

namespace cor {

class SimpleAssetCache {
 public:
  SimpleAssetCache() = default;
  ~SimpleAssetCache();

  void AddItem(const std::string& url, std::shared_ptr<MediaAsset> asset);
  std::shared_ptr<MediaAsset> Take(const std::string& url);
  // Cancels the loading of every stored asset and removes them.
  void Clear();
  size_t Size();

 private:
  std::mutex mutex_;
  std::map<std::string, std::shared_ptr<MediaAsset>> items_;
};

}  // namespace cor
