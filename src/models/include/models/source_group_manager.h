// atelier::SourceGroupManager: the registry of footage units by path. Every
// operation holds the registry's mutex for its whole run; callers come from
// the GUI thread and from loading and export tasks.
#pragma once

#include <QObject>
#include <QString>
#include <map>
#include <memory>
#include <mutex>

#include "models/source_group.h"

namespace atelier {

class ProjectSettings;

class SourceGroupManager : public QObject {
  Q_OBJECT

 public:
  explicit SourceGroupManager(QObject* parent = nullptr) : QObject(parent) {}

  // The group registered under the path; for another path that names an
  // existing file, the group its camera metadata holds (maybe none); empty
  // otherwise. A miss adds nothing.
  std::shared_ptr<SourceGroup> getSourceGroup(const QString& path) const;
  // Registers the group unless the path or group is empty or the path is
  // already registered (the first group stays).
  void addSourceGroup(const QString& path, std::shared_ptr<SourceGroup> group);
  void removeSourceGroup(const QString& path);
  void clear();
  // False for an empty path; true for an unregistered one; otherwise the
  // group's own save.
  bool saveProjectSettings(const QString& path) const;
  // Replaces the project of a registered group; empty arguments are ignored.
  void setProjectSettings(const QString& path, std::shared_ptr<ProjectSettings> project);

 private:
  mutable std::mutex mutex_;
  std::map<QString, std::shared_ptr<SourceGroup>> groups_;
};

}  // namespace atelier
