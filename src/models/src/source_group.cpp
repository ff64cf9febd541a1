#include "models/source_group.h"

#include "llog/llog.h"
#include "models/footage_type.h"
#include "models/project_settings.h"
#include "utilities/path_resolver.h"

namespace atelier {

bool SourceGroup::isVideoType(int footageType) {
  return static_cast<unsigned>(footageType) <= 9 && ((0x347u >> footageType) & 1u);
}

bool SourceGroup::isPhotoSequenceType(int footageType) {
  return static_cast<unsigned>(footageType) <= 10 && ((0x4B0u >> footageType) & 1u);
}

void SourceGroup::addPaths(const QStringList& paths) {
  for (const QString& path : paths)
    if (!paths_.contains(path, Qt::CaseSensitive)) paths_.append(path);
}

void SourceGroup::addPath(const QString& path) {
  if (!path.isEmpty() && !paths_.contains(path, Qt::CaseSensitive)) paths_.append(path);
}

bool SourceGroup::updateComplete() {
  int needed = 1;
  if (footage_type_ == FootageType::kPhotoHdr) needed = 3;
  if (footage_type_ == FootageType::kPhotoSuperNight) needed = 9;
  complete_ = pathCount() >= needed;
  return complete_;
}

bool SourceGroup::saveProjectSettings() const {
  const QString file = util::PathResolver::getProjectFileFor(group_path_);
  // A group whose project file did not load has no project to write.
  const bool saved = project_ && project_->saveToFile(file);
  if (!saved) LLOG(ERROR) << "Failed to save project settings: " << file.toLocal8Bit().constData();
  return saved;
}

}  // namespace atelier
