// cor::SourceManager: the file sources of one preview timeline, shared per
// source id, with one audio-only source per background-music clip; and
// cor::Interrupter, the flag and callbacks through which the manager's
// Interrupt also stops the frame cacher's decoders.
#pragma once

#include <atomic>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "av_toolbox/any.h"
#include "editor2/preview2/FileSource.h"
#include "editor2/preview2/SimpleAssetCache.h"
#include "player/RenderTrack.h"

namespace cor {

class Interrupter {
 public:
  // The next id (1, 2, ...); runs every callback at once when already interrupted.
  int AddCallback(std::function<void()> callback);
  void RemoveCallback(int id);
  void Interrupt();
  bool IsInterrupted() const { return interrupted_.load() != 0; }
  size_t CallbackCount();

 private:
  struct Entry {
    std::function<void()> callback;
    int id;
  };
  std::atomic<int32_t> interrupted_{0};
  std::mutex mutex_;
  std::list<Entry> entries_;
  int lastId_ = 0;
};

class SourceManager {
 public:
  SourceManager(const std::vector<std::shared_ptr<RenderTrack>>& tracks,
                const std::map<int, cor::any>& options, BufferIOSourceListener listener);
  ~SourceManager();

  FileSource* GetSource(const std::string& trackName, int clipIndex, int partIndex);
  void Interrupt();
  std::shared_ptr<Interrupter> GetInterrupter() const { return interrupter; }
  std::shared_ptr<SimpleAssetCache> GetAssetCache() const { return assetCache; }

 private:
  struct SourceItem {
    std::vector<std::shared_ptr<FileSource>> parts;
  };
  static bool AssetCacheRuleHolds(const std::vector<std::shared_ptr<RenderTrack>>& tracks);

  std::vector<std::shared_ptr<RenderTrack>> tracks_;
  std::map<int, cor::any> options;
  std::map<int, SourceItem> sourceItems_;
  std::vector<std::shared_ptr<FileSource>> bgmSources;
  std::shared_ptr<Interrupter> interrupter;
  std::shared_ptr<SimpleAssetCache> assetCache;
};

}  // namespace cor
