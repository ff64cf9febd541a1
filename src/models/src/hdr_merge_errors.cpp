/*
 * Remembers per key whether an HDR merge failed, in a map whose every access takes the same mutex,
 * with free functions that forward to the map they are given.
 */
#include "models/hdr_merge_errors.h"

namespace atelier::util {

void HdrMergeErrors::set(const QString& key, bool flag) {
  if (key.isEmpty()) return;
  std::lock_guard<std::mutex> lock(mutex_);
  flags_.insert(key, flag);
}

// A key never set and one set to false both answer false, though size counts the latter.
bool HdrMergeErrors::has(const QString& key) const {
  if (key.isEmpty()) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  return flags_.value(key, false);
}

void HdrMergeErrors::remove(const QStringList& paths) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const QString& path : paths)
    if (!path.isEmpty()) flags_.remove(path);
}

void HdrMergeErrors::clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  flags_.clear();
}

int HdrMergeErrors::size() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return flags_.size();
}

// Built on the first call and shared by the whole process; C++ makes that initialization
// thread-safe.
HdrMergeErrors& hdrMergeErrors() {
  static HdrMergeErrors map;
  return map;
}

void setHdrMergeError(HdrMergeErrors& map, const QString& key, bool flag) { map.set(key, flag); }
bool hasHdrMergeError(const HdrMergeErrors& map, const QString& key) { return map.has(key); }
void removeHdrMergeErrors(HdrMergeErrors& map, const QStringList& paths) { map.remove(paths); }
void clearHdrMergeErrors(HdrMergeErrors& map) { map.clear(); }

}  // namespace atelier::util
