/*
 * Holds what the footage list and the thumbnail views share: the favourite and scenepick tests,
 * the names shown for paths, and the context menu with its actions. The constructor creates each
 * action once, and addSelectionActions then sets the texts, icons and data that depend on the
 * selection before it appends them. State is read afresh from the source group registry, the
 * metadata cache and the entry buttons on each call.
 */
#include "widgets/footage/footage_menu_actions.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QMenu>

#include "app/atelier_application.h"
#include "meta_data/metadata_cache.h"
#include "meta_data/video_meta_data.h"
#include "models/project_settings.h"
#include "models/source_group.h"
#include "models/source_group_manager.h"
#include "models/stitching_prefs.h"
#include "farsight/model/frame_analyzer_manager.h"
#include "widgets/farsight_entry_button.h"
#include "widgets/footage/farsight_entry_manager.h"

namespace atelier {

namespace {

// The parent widget owns the action, not the menu that shows it, so the action outlives
// QMenu::clear() and can be used for the next menu.
QAction* makeAction(const QString& text, QWidget* parent, bool shortcutVisible, const QString& icon = QString()) {
  auto* action = new QAction(text, parent);
  if (!icon.isEmpty()) action->setIcon(QIcon(icon));
  if (shortcutVisible) action->setShortcutVisibleInContextMenu(true);
  return action;
}

// Gives null when the application, its registry or the group is absent, so one test by the caller
// covers all three.
std::shared_ptr<SourceGroup> groupOf(const QString& path) {
  AtelierApplication* app = AtelierApplication::instance();
  const auto registry = app ? app->sourceGroupManager() : nullptr;
  return registry ? registry->getSourceGroup(path) : nullptr;
}

}  // namespace

// A missing project or missing preferences count as not favourite, so callers may pass null.
bool isFavouriteProject(const std::shared_ptr<ProjectSettings>& project) {
  const auto prefs = project ? project->stitchingPrefs() : nullptr;
  return prefs && prefs->favourite;
}

bool isFavouriteFootage(const QString& path) {
  const auto group = groupOf(path);
  return isFavouriteProject(group ? group->projectSettings() : nullptr);
}

// Counts the file names first, then adds the folder to those used more than once. The paths
// /a/x.mp4, /b/x.mp4 and /b/y.mp4 are shown as "x.mp4 (/a)", "x.mp4 (/b)" and "y.mp4". A path
// given twice would count as two uses, so the list should hold each path once.
QHash<QString, QString> shownFootageNames(const QStringList& paths) {
  QHash<QString, int> uses;
  for (const QString& path : paths) ++uses[QFileInfo(path).fileName()];
  QHash<QString, QString> shown;
  for (const QString& path : paths) {
    const QFileInfo info(path);
    const QString name = info.fileName();
    shown.insert(path, uses.value(name) > 1
                           ? QStringLiteral("%1 (%2)").arg(name, QDir::toNativeSeparators(info.absolutePath()))
                           : name);
  }
  return shown;
}

// Footage without metadata, or whose metadata is not of a video, gives false.
bool supportsScenepick(const QString& path) {
  const auto metadata = MetadataCache::instance().getMetadata(path, true);
  if (!metadata || !metadata->IsVideo()) return false;
  const auto video = metadata->ToVideoMetaData();
  return video && video->SupportsScenepick();
}

// The favourite and scenepick actions start without text, because addSelectionActions sets it each
// time before they are shown.
FootageMenuActions::FootageMenuActions(QWidget* parent)
    : menu(new QMenu(parent)),
      removeAction(makeAction(QObject::tr("Remove"), parent, false)),
      filePropertiesAction(makeAction(QObject::tr("File Properties"), parent, true)),
      batchExportAction(makeAction(QObject::tr("Batch Export"), parent, true)),
      startExportAction(makeAction(QObject::tr("Start Export"), parent, true)),
      revealInShellAction(makeAction(QObject::tr("Revel in Shell"), parent, true, ":/panels/folder_open_2x")),
      clearAllAction(makeAction(QObject::tr("Clear All"), parent, true, ":/panels/delete")),
      favouriteAction(makeAction(QString(), parent, false)),
      scenepickAction(makeAction(QString(), parent, false, ":/panels/farsight_unfinished")),
      openWithFcpxAction(makeAction(QObject::tr("Open with FCPX"), parent, false)) {
  menu->setObjectName("footageContextMenu");
}

// Appends to the menu without clearing it, so the caller empties it first. Paths with no group or
// project are left out of the counts.
void FootageMenuActions::addSelectionActions(const QStringList& paths) {
  if (paths.isEmpty()) return;
  const FarsightEntryManager& entries = FarsightEntryManager::instance();
  int favourites = 0, capable = 0, analysed = 0, idle = 0;
  for (const QString& path : paths) {
    const auto group = groupOf(path);
    const auto project = group ? group->projectSettings() : nullptr;
    if (!project) continue;
    const bool favourite = isFavouriteProject(project);
    if (auto* button = qobject_cast<FarsightEntryButton*>(entries.entryWidget(path, 1))) {
      if (button->status() == FarsightEntryManager::Done) ++analysed;
      if (button->status() == FarsightEntryManager::Idle) ++idle;
    }
    if (group->isVideo() && supportsScenepick(path)) ++capable;
    if (favourite) ++favourites;
  }
  // Without the detector model the feature is off: no entry to start it.
  if (capable >= 1 && capable != analysed && AnalysisTaskManager::hasDetectorModel()) {
    const bool start = idle > 0;
    scenepickAction->setText(start ? QObject::tr("Init Scenepick") : QObject::tr("Abort Scenepick"));
    // onBatchScenepickTriggered in the list reads this flag back from the action, so it has to
    // agree with the text.
    scenepickAction->setData(start);
    menu->addAction(scenepickAction);
  }
  // Cancelling is offered only when the whole selection is favourite. Two favourites among three
  // paths still give "Mark Favourite", and so does a path that was skipped above.
  if (favourites == paths.size()) {
    favouriteAction->setText(QObject::tr("Cancel Favourite"));
    favouriteAction->setIcon(QIcon(":/panels/unlike"));
  } else {
    favouriteAction->setText(QObject::tr("Mark Favourite"));
    favouriteAction->setIcon(QIcon(":/panels/like"));
  }
  menu->addAction(favouriteAction);
}

}  // namespace atelier
