/*
 * Shares one metadata object per path text among callers that ask for caching, with a single mutex
 * held through lookup, creation and insertion, so that concurrent requests cannot store two
 * objects for the same path.
 */
#include "meta_data/metadata_cache.h"


namespace atelier {

MetadataCache& MetadataCache::instance() {
  static MetadataCache cache;
  return cache;
}

std::shared_ptr<CorvaMetaData> MetadataCache::getMetadata(const QString& path, bool cache) {
  if (path.isEmpty()) return nullptr;
  std::lock_guard<std::mutex> lock(mutex_);
  const auto it = entries_.constFind(path);
  if (it != entries_.constEnd()) return it.value();
  std::shared_ptr<CorvaMetaData> created = CorvaMetaData::Create(path.toLocal8Bit().toStdString());
  // Without the flag, a new object goes to the caller alone, but one already stored was returned
  // above.
  if (cache) entries_.insert(path, created);
  return created;
}

void MetadataCache::remove(const QString& path) {
  if (path.isEmpty()) return;
  std::lock_guard<std::mutex> lock(mutex_);
  entries_.remove(path);
}

void MetadataCache::clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  entries_.clear();
}

int MetadataCache::size() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return entries_.size();
}

}  // namespace atelier
