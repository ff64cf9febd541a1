/*
 * Keeps finished thumbnails in memory as one list per file path, with a clip id telling the
 * entries of a path apart. Lookups and updates scan a list from the front and stop at the first
 * matching id, so a second entry added under the same id stays hidden behind the first. An empty
 * path is neither stored nor found.
 */
#include "thumbnail/thumbnail_cache_manager.h"

#include "llog/llog.h"

namespace atelier {

ThumbnailCacheManager& ThumbnailCacheManager::instance() {
  static ThumbnailCacheManager cache;
  return cache;
}

// The result points into the cache's own list, so use it before the cache changes next; null means
// a miss.
const ThumbnailCacheEntry* ThumbnailCacheManager::find(const QString& filePath, int64_t clipId) const {
  if (filePath.isEmpty()) return nullptr;
  const auto it = cache_.constFind(filePath);
  if (it == cache_.constEnd()) return nullptr;
  for (const ThumbnailCacheEntry& entry : *it)
    if (entry.clipId == clipId) return &entry;
  return nullptr;
}

// The caller sets `entry.clipId` beforehand; only a hit writes `entry.image`.
bool ThumbnailCacheManager::getThumbnail(const QString& filePath, ThumbnailCacheEntry& entry) const {
  const ThumbnailCacheEntry* found = find(filePath, entry.clipId);
  if (!found) return false;
  LLOG(INFO) << "hit thumbnail cache: " << filePath.toLocal8Bit().constData() << ", clip id: " << entry.clipId;
  entry.image = found->image;
  return true;
}

void ThumbnailCacheManager::addThumbnail(const QString& filePath, const ThumbnailCacheEntry& entry) {
  if (filePath.isEmpty()) return;
  cache_[filePath].append(entry);
}

void ThumbnailCacheManager::removeThumbnails(const QString& filePath) {
  if (filePath.isEmpty()) return;
  cache_.remove(filePath);
}

// Replaces the image of an entry already stored; an unknown path or clip id adds nothing.
void ThumbnailCacheManager::updateThumbnail(const QString& filePath, const ThumbnailCacheEntry& entry) {
  const auto it = cache_.find(filePath);
  if (filePath.isEmpty() || it == cache_.end()) return;
  for (ThumbnailCacheEntry& stored : *it) {
    if (stored.clipId != entry.clipId) continue;
    stored.image = entry.image;
    return;
  }
}

}  // namespace atelier
