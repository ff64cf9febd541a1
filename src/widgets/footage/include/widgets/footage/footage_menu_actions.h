// atelier::FootageMenuActions: the footage context menu of the tree list and
// of each grid tile, and its actions. A second base of its owners (no Qt
// object of its own): the owner builds its menu on every right-click (clear,
// its own leading entries, addSelectionActions with the selected paths, its
// trailing entries) and connects the actions to its slots. This class
// decides the two entries that depend on the selection: the auto-framing
// entry and the favourite entry.
//
// The menu and the actions are Qt children of the parent given at
// construction, and are freed with it (a tile passes itself).
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <memory>

class QAction;
class QMenu;
class QWidget;

namespace atelier {

class ProjectSettings;

class FootageMenuActions {
 public:
  explicit FootageMenuActions(QWidget* parent);

  // Appends the auto-framing entry (when some capable video of the
  // selection is not analysed: "Init Scenepick" with data true while one of
  // them has no analysis, else "Abort Scenepick" with false) and the
  // favourite entry ("Cancel Favourite" when every path is a favourite, else
  // "Mark Favourite"). Nothing for an empty list.
  virtual void addSelectionActions(const QStringList& paths);

  QMenu* menu;
  QAction* removeAction;
  QAction* filePropertiesAction;
  QAction* batchExportAction;
  QAction* startExportAction;
  QAction* revealInShellAction;
  QAction* clearAllAction;
  QAction* favouriteAction;
  QAction* scenepickAction;
  QAction* openWithFcpxAction;
};

// Whether the project carries the favourite mark (false for none).
bool isFavouriteProject(const std::shared_ptr<ProjectSettings>& project);
// Whether the path's footage is marked favourite in its project (false
// without a group or project).
bool isFavouriteFootage(const QString& path);
// Whether a footage file is a video that supports automatic reframing (its
// cached metadata says so).
bool supportsScenepick(const QString& path);
// The names a footage list shows for its paths: each one's file name, and
// where two listed paths have one file name, that name followed by its
// folder ("photo.corp (/media/card2/DCIM)"), so that the two are told apart.
QHash<QString, QString> shownFootageNames(const QStringList& paths);

}  // namespace atelier
