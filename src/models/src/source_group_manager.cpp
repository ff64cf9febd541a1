/*
 * Maps file paths to shared source groups, with one mutex guarding the map. A lookup that misses
 * the map falls back to the group held by the file's metadata, while saving and handing over
 * project settings work on registered groups alone.
 */
#include "models/source_group_manager.h"

#include <QFileInfo>

#include "meta_data/corva_metadata.h"
#include "meta_data/metadata_cache.h"
#include "models/project_settings.h"

namespace atelier {

std::shared_ptr<SourceGroup> SourceGroupManager::getSourceGroup(const QString& path) const {
  if (path.isEmpty()) return nullptr;
  std::lock_guard<std::mutex> lock(mutex_);
  const auto it = groups_.find(path);
  if (it != groups_.end()) return it->second;
  // An existing file: the group its metadata holds (a miss registers nothing).
  const QFileInfo info(path);
  if (!info.isFile()) return nullptr;
  // Runs with mutex_ still held, so nothing reached from here may call back into this manager:
  // std::mutex is not recursive.
  return MetadataCache::instance().getMetadata(path, true)->GetSourceGroup();
}

void SourceGroupManager::addSourceGroup(const QString& path, std::shared_ptr<SourceGroup> group) {
  if (path.isEmpty() || !group) return;
  std::lock_guard<std::mutex> lock(mutex_);
  // emplace leaves an existing entry alone: the first group registered for a path stays until it
  // is removed.
  groups_.emplace(path, std::move(group));
}

void SourceGroupManager::removeSourceGroup(const QString& path) {
  if (path.isEmpty()) return;
  std::lock_guard<std::mutex> lock(mutex_);
  groups_.erase(path);
}

void SourceGroupManager::clear() {
  std::map<QString, std::shared_ptr<SourceGroup>> old;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    old.swap(groups_);
  }
  // The groups are released outside the lock.
}

bool SourceGroupManager::saveProjectSettings(const QString& path) const {
  if (path.isEmpty()) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  const auto it = groups_.find(path);
  // A path with no registered group counts as saved, since there is nothing to write.
  return it == groups_.end() || it->second->saveProjectSettings();
}

void SourceGroupManager::setProjectSettings(const QString& path, std::shared_ptr<ProjectSettings> project) {
  if (path.isEmpty() || !project) return;
  std::lock_guard<std::mutex> lock(mutex_);
  const auto it = groups_.find(path);
  if (it != groups_.end()) it->second->setProjectSettings(std::move(project));
}

}  // namespace atelier
