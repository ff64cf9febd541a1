/*
 * Keeps an index of cached sample files in memory and mirrors it as JSON inside the cache folder.
 * Instance shares one object per base folder; its constructor loads the database, clears the
 * folder if that fails, then brings index and files into agreement. After that, FindItem answers
 * time range queries with trimmed copies, AddItem registers files already on disk and evicts old
 * items above the size limit, and Save writes the index out. Only Save persists changes. mutex_
 * guards items_ in the public calls; the private helpers take no lock and rely on their caller
 * holding it, or on running inside the constructor.
 */
#include "editor2/preview2/cutscenes/CutscenesCacher.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

extern "C" {
#include <libavutil/mathematics.h>
}

#include <nlohmann/json.hpp>

#include "knifebase/AsideFile.h"
#include "knifebase/Path.h"
#include "llog/llog.h"

namespace cor {

namespace {

using json = nlohmann::json;

bool IsSep(char c) { return c == '/' || c == '\\'; }

// True for "C:/x" and "C:\x", false for "C:x", since the third character must be a separator. The
// cast is needed because isalpha is undefined for negative char values.
bool HasDrive(const std::string& p) {
  return p.size() >= 3 && std::isalpha(static_cast<unsigned char>(p[0])) && p[1] == ':' &&
         IsSep(p[2]);
}

int64_t NowSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// lstat does not follow links, so a symbolic link is not a regular file here, whatever it points
// to. Deletion and the index scan both depend on that.
bool IsRegularFile(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Typed reads: false when the key is missing or holds another type.
bool GetInt(const json& o, const char* key, int64_t* out) {
  auto it = o.find(key);
  if (it == o.end() || !it->is_number_integer()) return false;
  *out = it->get<int64_t>();
  return true;
}
bool GetInt32(const json& o, const char* key, int32_t* out) {
  int64_t v = 0;
  if (!GetInt(o, key, &v)) return false;
  *out = static_cast<int32_t>(v);
  return true;
}
bool GetBool(const json& o, const char* key, bool* out) {
  auto it = o.find(key);
  if (it == o.end() || !it->is_boolean()) return false;
  *out = it->get<bool>();
  return true;
}
// On a non-string element the strings before it are already in out, so a caller must discard out
// when this returns false.
bool GetStrings(const json& o, const char* key, std::vector<std::string>* out) {
  auto it = o.find(key);
  if (it == o.end() || !it->is_array()) return false;
  out->clear();
  for (const auto& v : *it) {
    if (!v.is_string()) return false;
    out->push_back(v.get<std::string>());
  }
  return true;
}

// The mutex and the map below are allocated once and never destroyed, so they stay usable while
// other static objects are torn down at exit.
std::mutex& InstancesMutex() {
  static std::mutex* m = new std::mutex;
  return *m;
}
std::map<std::string, std::shared_ptr<CutscenesCacher>>& Instances() {
  static auto* m = new std::map<std::string, std::shared_ptr<CutscenesCacher>>;
  return *m;
}

}  // namespace

void RemoveFilesInDirectoryNotInSet(const std::string& dir, const std::set<std::string>& keep) {
  DIR* d = ::opendir(dir.c_str());
  if (!d) return;
  // Names are collected and the directory closed before anything is deleted, so the listing does
  // not change while it is being read.
  std::vector<std::string> names;
  while (dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    names.push_back(name);
  }
  ::closedir(d);
  for (const auto& name : names) {
    if (keep.count(name)) continue;
    const std::string path = knife::JoinPath(dir, name);
    if (!IsRegularFile(path)) continue;
    LLOG(INFO) << "delete untracked cache file: " << path;
    knife::RemovePath(path, false);
  }
}

// The lock is held through construction as well, so two threads asking for the same folder cannot
// both build a cacher and clean the folder under each other. The key is the string as given:
// callers must spell a folder the same way to share one instance.
std::shared_ptr<CutscenesCacher> CutscenesCacher::Instance(const std::string& base_dir) {
  std::lock_guard<std::mutex> lock(InstancesMutex());
  auto& map = Instances();
  auto it = map.find(base_dir);
  if (it != map.end()) {
    // Until its first save a live cacher has no database file, and the
    // files it is writing are in no database yet: a new cacher would clear
    // them. Only a folder that went, or a saved database that went, means
    // the cache was cleared.
    const CutscenesCacher& live = *it->second;
    struct stat st;
    const bool folder = ::stat(live.cacheDir_.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    if (folder && (!live.saved_.load() || IsRegularFile(live.databasePath_))) return it->second;
    LLOG(INFO) << "cache may cleared by app, create new cacher";
    // This drops only the map's reference; a caller that still holds the old cacher keeps it
    // alive.
    map.erase(it);
  }
  auto cacher = std::make_shared<CutscenesCacher>(base_dir);
  map[base_dir] = cacher;
  return cacher;
}

CutscenesCacher::CutscenesCacher(const std::string& base_dir) {
  baseDir_ = base_dir.empty() ? knife::GetCurrentDir() : base_dir;
  cacheDir_ = knife::JoinPath(baseDir_, "cscache");
  databasePath_ = knife::JoinPath(cacheDir_, "database.json");
  LLOG(INFO) << "cache dir: " << cacheDir_ << ", database: " << databasePath_;
  if (!Deserialize()) {
    LLOG(INFO) << "clean all cache";
    if (!knife::RemovePath(cacheDir_, true)) {
      LLOG(VERBOSE) << "failed delete cache dir: " << cacheDir_;
      // With the folder still there, removing at least the rejected database keeps the next start
      // from reading it again.
      if (!knife::RemovePath(databasePath_, false)) {
        LLOG(VERBOSE) << "!!!!! failed delete uselesss cache database file!";
      }
    }
    items_.clear();
  }
  // This also covers a failed wipe: with items_ empty, the scan deletes the remaining regular
  // files except database.json.
  ScanAndRemoveInvalidItems();
  // Must come after the wipe above, which may have removed the folder; on a first run it did not
  // exist at all.
  if (!knife::MakeDirs(cacheDir_)) {
    LLOG(VERBOSE) << "failed create cache directory: " << cacheDir_ << ", err: " << std::strerror(errno);
  }
}

// Only the folder's own files: a name directly under cacheDir.
bool CutscenesCacher::InCacheDir(const std::string& path) const {
  // With cacheDir_ "/b/cscache", the path "/b/cscache/a.bin" passes. "/b/cscache2/a.bin" shares
  // the prefix but fails the separator test below, and "/b/cscache/x/a.bin" fails at the end
  // because its name holds a separator.
  if (path.size() <= cacheDir_.size() || path.compare(0, cacheDir_.size(), cacheDir_) != 0) return false;
  size_t pos = cacheDir_.size();
  if (!IsSep(cacheDir_.back())) {
    if (!IsSep(path[pos])) return false;
  }
  while (pos < path.size() && IsSep(path[pos])) ++pos;
  const std::string name = path.substr(pos);
  if (name.empty() || name == "." || name == "..") return false;
  return std::none_of(name.begin(), name.end(), IsSep);
}

// Files of cache items are deleted only through here, so a path read from the database cannot
// reach outside the folder, and links and folders stay.
void CutscenesCacher::DeleteCacheFile(const std::string& path) {
  if (!InCacheDir(path) || !IsRegularFile(path)) return;
  knife::RemovePath(path, false);
}

// Cuts the folder prefix, so "/b/cscache/a.bin" is stored as "a.bin". FromStored puts the current
// cacheDir_ in front again, which lets a database still resolve after its base folder moved. Other
// paths are stored unchanged.
std::string CutscenesCacher::ToStored(const std::string& path) const {
  if (path.size() > cacheDir_.size() && path.compare(0, cacheDir_.size(), cacheDir_) == 0 &&
      (IsSep(cacheDir_.back()) || IsSep(path[cacheDir_.size()]))) {
    size_t pos = cacheDir_.size();
    while (pos < path.size() && IsSep(path[pos])) ++pos;
    return path.substr(pos);
  }
  return path;
}

// Absolute paths pass through as they are; ScanAndRemoveInvalidItems later decides whether they
// lie in the folder.
std::string CutscenesCacher::FromStored(const std::string& path) const {
  if ((!path.empty() && path[0] == '/') || HasDrive(path)) return path;
  if (!cacheDir_.empty() && IsSep(cacheDir_.back())) return cacheDir_ + path;
  return cacheDir_ + (HasDrive(cacheDir_) && cacheDir_[2] == '\\' ? "\\" : "/") + path;
}

// One malformed item fails the whole database, and the constructor then clears the cache. On
// false, items may already hold the entries before the bad one.
bool CutscenesCacher::ParseDatabase(const std::string& text,
                                    std::vector<std::shared_ptr<CacheItem>>* items) const {
  json doc;
  try {
    doc = json::parse(text);
  } catch (const json::exception& e) {
    // parse_error, and out_of_range for a number too large for a double.
    LLOG(WARNING) << "load cache database, parse failed: " << e.id << ", desc: " << e.what();
    return false;
  }
  if (!doc.is_object()) return false;
  auto ver = doc.find("version");
  // Exact match only: changing kCutscenesDatabaseVersion makes existing databases unreadable and
  // so empties their caches on the next load.
  if (ver == doc.end() || !ver->is_number_integer() || ver->get<int64_t>() != kCutscenesDatabaseVersion) {
    LLOG(INFO) << "cache version not match, expect: " << kCutscenesDatabaseVersion
               << ", current: " << (ver == doc.end() ? std::string("none") : ver->dump());
    return false;
  }
  auto list = doc.find("items");
  if (list == doc.end() || !list->is_array()) return false;
  for (const auto& o : *list) {
    if (!o.is_object()) return false;
    // inUse is neither stored nor read, so a loaded item starts as false and can be evicted until
    // a query hits it.
    auto item = std::make_shared<CacheItem>();
    if (!GetStrings(o, "uriGroup", &item->uriGroup) || !GetInt(o, "srcStartTime", &item->srcStartTime) ||
        !GetInt(o, "srcEndTime", &item->srcEndTime) ||
        !GetBool(o, "cacheToKeyframe", &item->cacheToKeyframe) ||
        !GetInt32(o, "timebaseNum", &item->timebaseNum) ||
        !GetInt32(o, "timebaseDen", &item->timebaseDen) ||
        !GetInt32(o, "framerateNum", &item->framerateNum) ||
        !GetInt32(o, "framerateDen", &item->framerateDen) ||
        !GetInt(o, "createTime", &item->createTime) ||
        !GetInt(o, "lastAccessTime", &item->lastAccessTime) ||
        !GetInt(o, "totalBytes", &item->totalBytes)) {
      return false;
    }
    auto rot = o.find("rotate");
    if (rot == o.end() || !rot->is_number()) return false;
    item->rotate = rot->get<double>();
    auto groups = o.find("sampleGroupList");
    if (groups == o.end() || !groups->is_array()) return false;
    for (const auto& g : *groups) {
      if (!g.is_object()) return false;
      CacheSampleGroup group;
      if (!GetInt(g, "srcTime", &group.srcTime) || !GetBool(g, "isKeyframe", &group.isKeyframe) ||
          !GetStrings(g, "pathList", &group.pathList)) {
        return false;
      }
      for (auto& p : group.pathList) p = FromStored(p);
      item->sampleGroupList.push_back(std::move(group));
    }
    items->push_back(item);
  }
  return true;
}

// A missing database also returns false, so a first run takes the same clearing path as a damaged
// file.
bool CutscenesCacher::Deserialize() {
  const auto start = std::chrono::steady_clock::now();
  bool ok = false;
  std::ifstream in(databasePath_, std::ios::binary);
  if (in) {
    std::stringstream ss;
    ss << in.rdbuf();
    // Parsed into a local list, so a failure halfway leaves items_ as it was.
    std::vector<std::shared_ptr<CacheItem>> loaded;
    ok = ParseDatabase(ss.str(), &loaded);
    if (ok) items_ = std::move(loaded);
  }
  LLOG(INFO) << "[Deserialize] in ["
             << std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count()
             << " ms]";
  return ok;
}

std::string CutscenesCacher::Serialize() const {
  json list = json::array();
  for (const auto& item : items_) {
    json groups = json::array();
    for (const auto& g : item->sampleGroupList) {
      json paths = json::array();
      for (const auto& p : g.pathList) paths.push_back(ToStored(p));
      groups.push_back({{"srcTime", g.srcTime}, {"isKeyframe", g.isKeyframe}, {"pathList", paths}});
    }
    list.push_back({{"uriGroup", item->uriGroup},
                    {"srcStartTime", item->srcStartTime},
                    {"srcEndTime", item->srcEndTime},
                    {"cacheToKeyframe", item->cacheToKeyframe},
                    {"timebaseNum", item->timebaseNum},
                    {"timebaseDen", item->timebaseDen},
                    {"framerateNum", item->framerateNum},
                    {"framerateDen", item->framerateDen},
                    {"rotate", item->rotate},
                    {"createTime", item->createTime},
                    {"lastAccessTime", item->lastAccessTime},
                    {"totalBytes", item->totalBytes},
                    {"sampleGroupList", groups}});
  }
  json doc = {{"version", kCutscenesDatabaseVersion}, {"items", list}};
  return doc.dump(1);
}

// The lock stays held during the write, so two saves cannot overlap and the text matches one state
// of the index.
void CutscenesCacher::Save() {
  std::lock_guard<std::mutex> lock(mutex_);
  LLOG(INFO) << "serialize to database";
  const std::string text = Serialize();
  // Written aside and renamed: a crash or a full disk leaves the older
  // database whole.
  if (knife::WriteFileAside(databasePath_, text.data(), text.size())) {
    // Set only after a successful write, because from then on Instance takes a missing database as
    // a cleared cache. It is atomic since Instance reads it without holding mutex_.
    saved_ = true;
  } else {
    LLOG(VERBOSE) << "failed write database file: " << databasePath_;
  }
}

std::vector<CacheItem> CutscenesCacher::Items() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<CacheItem> out;
  for (const auto& i : items_) out.push_back(*i);
  return out;
}

void CutscenesCacher::DeleteItemFiles(const CacheItem& item) {
  LLOG(INFO) << "delete cache item files, src: " << (item.uriGroup.empty() ? "" : item.uriGroup[0])
             << ", src time range: " << item.srcStartTime << "~" << item.srcEndTime;
  for (const auto& g : item.sampleGroupList)
    for (const auto& p : g.pathList) DeleteCacheFile(p);
}

// Three passes whose order matters: drop items with outside paths, delete files no remaining item
// names, then drop items with missing files. The first pass makes the bare names used by the
// second one unambiguous.
void CutscenesCacher::ScanAndRemoveInvalidItems() {
  // Paths are data from disk: an item naming a file outside the folder is
  // dropped, and its files are not touched.
  std::vector<std::shared_ptr<CacheItem>> kept;
  for (const auto& item : items_) {
    bool inside = true;
    for (const auto& g : item->sampleGroupList)
      for (const auto& p : g.pathList) inside = inside && InCacheDir(p);
    if (inside) {
      kept.push_back(item);
    } else {
      LLOG(VERBOSE) << "cache item names a file outside the cache folder, dropped";
    }
  }
  items_ = std::move(kept);
  // The database sits in the same folder, so without this entry the sweep would delete it.
  std::set<std::string> names = {"database.json"};
  for (const auto& item : items_)
    for (const auto& g : item->sampleGroupList)
      for (const auto& p : g.pathList) names.insert(knife::BaseName(p));
  RemoveFilesInDirectoryNotInSet(cacheDir_, names);
  kept.clear();
  for (const auto& item : items_) {
    std::string bad;
    for (const auto& g : item->sampleGroupList)
      for (const auto& p : g.pathList)
        if (bad.empty() && !IsRegularFile(p)) bad = p;
    if (bad.empty()) {
      kept.push_back(item);
    } else {
      LLOG(VERBOSE) << "bad cache file: " << bad;
      // One missing file makes the whole item useless, so its other files go too; they would
      // otherwise stay until the next scan.
      DeleteItemFiles(*item);
    }
  }
  items_ = std::move(kept);
}

// The files must be fully written before this call, since their sizes are taken here; one that
// cannot be read counts as 0 bytes. The index keeps the caller's object itself, not a copy.
void CutscenesCacher::AddItem(const std::shared_ptr<CacheItem>& item) {
  std::lock_guard<std::mutex> lock(mutex_);
  item->totalBytes = 0;
  for (const auto& g : item->sampleGroupList)
    for (const auto& p : g.pathList) {
      struct stat st;
      if (::stat(p.c_str(), &st) == 0) {
        item->totalBytes += st.st_size;
      } else {
        LLOG(VERBOSE) << "failed get file size: " << p << ", resson: " << std::strerror(errno);
      }
    }
  item->createTime = NowSeconds();
  item->lastAccessTime = item->createTime;
  // Set before the eviction below, so the new item cannot be removed by its own insertion.
  item->inUse = true;
  items_.push_back(item);
  RemoveOutdatedItems();
}

void CutscenesCacher::RemoveOutdatedItems() {
  int64_t total = 0;
  for (const auto& i : items_) total += i->totalBytes;
  if (total <= kCutscenesCacheLimitBytes) return;
  // For example, a total of 600000000 gives an excess of 75712000. With items of 50000000 each,
  // the two least recently used go, freeing 100000000.
  const int64_t excess = total - kCutscenesCacheLimitBytes;
  std::vector<std::shared_ptr<CacheItem>> sorted = items_;
  // Times are in whole seconds, so ties are common; the stable sort keeps those in index order.
  // After an eviction pass items_ itself is left in this oldest-first order.
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const auto& a, const auto& b) { return a->lastAccessTime < b->lastAccessTime; });
  std::vector<std::shared_ptr<CacheItem>> kept;
  int64_t freed = 0;
  size_t i = 0;
  for (; i < sorted.size() && freed < excess; ++i) {
    // AddItem and FindItem set this flag and no method of the class clears it, so files handed out
    // stay on disk even if the cache remains above its limit.
    if (sorted[i]->inUse) {
      kept.push_back(sorted[i]);
      continue;
    }
    DeleteItemFiles(*sorted[i]);
    freed += sorted[i]->totalBytes;
    LLOG(INFO) << "delete one item, free storage size: " << sorted[i]->totalBytes;
  }
  for (; i < sorted.size(); ++i) kept.push_back(sorted[i]);
  if (freed < excess) {
    LLOG(WARNING) << "can't clean cache now, all item are in use, clean hint size: "
                  << kCutscenesCacheLimitBytes << ", current cache size: " << total - freed
                  << ", delta: " << excess - freed;
  }
  items_ = std::move(kept);
}

// Takes the first item in index order with an equal uriGroup, element order included, that covers
// the queried range. The result is expressed in the item's timebase, not the query's. On false,
// result is null.
bool CutscenesCacher::FindItem(const std::shared_ptr<CacheItem>& query, std::shared_ptr<CacheItem>& result) {
  std::lock_guard<std::mutex> lock(mutex_);
  result.reset();
  for (const auto& item : items_) {
    if (item->uriGroup != query->uriGroup) continue;
    const AVRational from{query->timebaseNum, query->timebaseDen};
    const AVRational to{item->timebaseNum, item->timebaseDen};
    auto rescale = [&](int64_t t) {
      // The no-timestamp marker must not be scaled like a number, and a zero here would mean a
      // division by zero, so such times pass unchanged.
      if (t == AV_NOPTS_VALUE || from.den == 0 || to.num == 0 || to.den == 0) return t;
      return av_rescale_q(t, from, to);
    };
    // For example, 2000 in a 1/1000 timebase becomes 180000 for an item in 1/90000.
    const int64_t start = rescale(query->srcStartTime);
    const int64_t end = rescale(query->srcEndTime);
    if (start < item->srcStartTime || end > item->srcEndTime) continue;
    int64_t result_end = end;
    // The range has to run on to a keyframe. An item cached that way already ends with its last
    // group; in any other item the first keyframe at or after end is used. With end 100 and
    // keyframes at 60 and 120, the result ends at 120; with none after 60, the next item is tried.
    if (query->cacheToKeyframe) {
      if (item->cacheToKeyframe) {
        result_end = item->sampleGroupList.empty() ? start : item->sampleGroupList.back().srcTime;
      } else {
        bool found = false;
        for (const auto& g : item->sampleGroupList) {
          if (g.srcTime >= end && g.isKeyframe) {
            result_end = g.srcTime;
            found = true;
            break;
          }
        }
        if (!found) continue;
      }
    }
    // A fresh object, so the caller can change it without touching the index. Its sizes, access
    // times and inUse keep their defaults.
    auto r = std::make_shared<CacheItem>();
    r->uriGroup = query->uriGroup;
    r->cacheToKeyframe = query->cacheToKeyframe;
    r->timebaseNum = item->timebaseNum;
    r->timebaseDen = item->timebaseDen;
    r->framerateNum = item->framerateNum;
    r->framerateDen = item->framerateDen;
    r->rotate = item->rotate;
    r->srcStartTime = start;
    r->srcEndTime = result_end;
    // Both ends are inclusive, so the closing keyframe group is part of the result.
    for (const auto& g : item->sampleGroupList)
      if (g.srcTime >= start && g.srcTime <= result_end) r->sampleGroupList.push_back(g);
    // Usage is recorded on the indexed item, not on the copy, because eviction looks there; the
    // new time reaches disk with the next Save.
    item->lastAccessTime = NowSeconds();
    item->inUse = true;
    result = r;
    return true;
  }
  return false;
}

}  // namespace cor
