// cor::CutscenesCacher: the on-disk index of the cut-scene cache. One
// instance per base folder; the index lives in "cscache/database.json".
// Instance hands out the folder's live cacher (also before its first save,
// when no database file exists yet) until the cache was cleared: its folder,
// or its saved database, removed.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/avutil.h>
}

namespace cor {

struct CacheSampleGroup {
  int64_t srcTime = 0;
  bool isKeyframe = false;
  std::vector<std::string> pathList;
};

struct CacheItem {
  std::vector<std::string> uriGroup;
  int64_t srcStartTime = AV_NOPTS_VALUE;
  int64_t srcEndTime = AV_NOPTS_VALUE;
  bool cacheToKeyframe = false;
  int32_t timebaseNum = 1;
  int32_t timebaseDen = 1;
  int32_t framerateNum = 1;
  int32_t framerateDen = 1;
  double rotate = 0.0;
  std::vector<CacheSampleGroup> sampleGroupList;
  int64_t totalBytes = 0;
  int64_t createTime = 0;
  int64_t lastAccessTime = 0;
  bool inUse = false;
};

inline constexpr int64_t kCutscenesCacheLimitBytes = 524288000;
inline constexpr int kCutscenesDatabaseVersion = 13;

class CutscenesCacher {
 public:
  static std::shared_ptr<CutscenesCacher> Instance(const std::string& base_dir);

  bool FindItem(const std::shared_ptr<CacheItem>& query, std::shared_ptr<CacheItem>& result);
  void AddItem(const std::shared_ptr<CacheItem>& item);
  void Save();
  std::string GetCacheDir() const { return cacheDir_; }
  std::string GetDatabasePath() const { return databasePath_; }
  // A snapshot of the index, in index order.
  std::vector<CacheItem> Items();

  // Reads the database text; false when it does not parse, has another
  // version, or an item lacks a key or has a value of another type. Public
  // for the fuzzer.
  bool ParseDatabase(const std::string& text, std::vector<std::shared_ptr<CacheItem>>* items) const;

  explicit CutscenesCacher(const std::string& base_dir);

 private:
  std::string Serialize() const;
  bool Deserialize();
  void ScanAndRemoveInvalidItems();
  void RemoveOutdatedItems();
  void DeleteItemFiles(const CacheItem& item);
  bool InCacheDir(const std::string& path) const;
  void DeleteCacheFile(const std::string& path);
  std::string ToStored(const std::string& path) const;
  std::string FromStored(const std::string& path) const;

  std::vector<std::shared_ptr<CacheItem>> items_;
  std::mutex mutex_;
  std::atomic<bool> saved_{false};
  std::string baseDir_;
  std::string cacheDir_;
  std::string databasePath_;
};

// Deletes every regular file directly in dir whose name is not in keep;
// folders, links and other entries are left alone.
void RemoveFilesInDirectoryNotInSet(const std::string& dir, const std::set<std::string>& keep);

}  // namespace cor
