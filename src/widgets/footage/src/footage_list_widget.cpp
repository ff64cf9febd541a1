/*
 * Shows the footage as a tree of flat rows, where entries_ keeps each path with its source group
 * and every row carries the same path in kPathRole. Path is the only link between the two, so
 * lookups go through entryIndex or rowOf and never assume equal positions. Menu actions read the
 * selection and leave as signals, while removal runs through removeFootages, which asks the user,
 * chooses the next preview and then clears entry, registry, caches and row. The shown names depend
 * on the whole list, so showNames has to follow additions and partial removals.
 */
#include "widgets/footage/footage_list_widget.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QFileInfo>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QToolTip>
#include <algorithm>

#include "app/atelier_application.h"
#include "farsight/model/frame_analyzer_manager.h"
#include "footage_events.h"
#include "llog/llog.h"
#include "meta_data/metadata_cache.h"
#include "models/analytics/event_tracker.h"
#include "models/footage_type.h"
#include "models/source_group.h"
#include "models/source_group_manager.h"
#include "project/stabilizer_cache.h"
#include "thumbnail/thumbnail_cache_manager.h"
#include "utilities/helpers.h"
#include "utilities/path_resolver.h"
#include "widgets/custom_message_box.h"
#include "widgets/footage/farsight_entry_manager.h"
#include "widgets/item_delegates.h"
#include "widgets/reveal_in_file_manager.h"

namespace atelier {

namespace {

// Returns null when there is no application object, so callers test the result before using it.
std::shared_ptr<SourceGroupManager> registry() {
  AtelierApplication* app = AtelierApplication::instance();
  return app ? app->sourceGroupManager() : nullptr;
}

QString previewedName() {
  AtelierApplication* app = AtelierApplication::instance();
  return app ? app->currentPreview().name : QString();
}

bool existingFile(const QString& path) { return isExistingFile(path.toLocal8Bit().toStdString()); }

}  // namespace

// The menu and its actions are owned by the parent widget, or by the tree itself when it has no
// parent.
FootageTreeWidget::FootageTreeWidget(QWidget* parent)
    : QTreeWidget(parent), FootageMenuActions(parent ? parent : this) {
  setAttribute(Qt::WA_MacShowFocusRect, false);
  // Without tracking, mouseMoveEvent would arrive only while a button is held, and
  // hoverIndexChanged would not follow a plain hover.
  setMouseTracking(true);
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setItemDelegate(new NoFocusDelegate(this));
  setFrameShape(QFrame::NoFrame);
  setAlternatingRowColors(false);
  setSortingEnabled(false);
  setTextElideMode(Qt::ElideMiddle);
  setHeaderHidden(true);
  setColumnCount(2);
  setRootIsDecorated(false);
  // Column 0 takes the free width and column 1 shrinks to its button. Resize modes are set by
  // section index, so setColumnCount has to come first, and stretching of the last section is
  // switched off because it would widen column 1.
  header()->setSectionResizeMode(0, QHeaderView::Stretch);
  header()->setStretchLastSection(false);
  header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
  setDragEnabled(false);
  setAcceptDrops(false);
  setDragDropMode(QAbstractItemView::NoDragDrop);

  connect(this, &QTreeWidget::itemDoubleClicked, this, &FootageTreeWidget::OnItemDoubleClicked);
  connect(clearAllAction, &QAction::triggered, this, &FootageTreeWidget::OnClearFootage);
  connect(scenepickAction, &QAction::triggered, this, &FootageTreeWidget::onBatchScenepickTriggered);
  connect(FootageMenuActions::removeAction, &QAction::triggered, this, &FootageTreeWidget::OnRemoveFootageTriggered);
  connect(filePropertiesAction, &QAction::triggered, this, &FootageTreeWidget::OnFilePropertyTriggered);
  connect(revealInShellAction, &QAction::triggered, this, &FootageTreeWidget::OnRevelInShellTriggered);
  connect(startExportAction, &QAction::triggered, this, &FootageTreeWidget::OnSingleExportTriggered);
  connect(batchExportAction, &QAction::triggered, this, &FootageTreeWidget::OnBatchExportTriggered);
  connect(openWithFcpxAction, &QAction::triggered, this, &FootageTreeWidget::onOpenWithFCPXTriggered);
  connect(favouriteAction, &QAction::triggered, this, &FootageTreeWidget::batchMarkFavouriteTriggered);
}

// Photo sequences are told apart by footage type, everything else by the media type of the path,
// where 1 gives the video icon and 0 the photo icon. An empty result means no icon, and both
// callers of iconNamed skip it.
QString FootageTreeWidget::rowIcon(const std::shared_ptr<SourceGroup>& group) {
  if (!group) return QString();
  if (group->isPhotoSequence()) {
    switch (group->footageType()) {
      case FootageType::kPhotoHdr:
        return ":/panels/list_icon_hdr";
      case FootageType::kPhotoInterval:
        return ":/panels/list_icon_interval";
      case FootageType::kPhotoBurst:
        return ":/panels/list_icon_burst";
      case FootageType::kPhotoSuperNight:
        return ":/panels/list_icon_duskmode";
      default:
        return QString();
    }
  }
  switch (util::PathResolver::getFileMediaType(group->groupPath())) {
    case 1:
      return ":/panels/list_icon_video";
    case 0:
      return ":/panels/list_icon_photo";
    default:
      return QString();
  }
}

// Linear search that gives -1 for an unknown path. The index holds only until entries_ changes,
// because a removal shifts the entries behind it.
int FootageTreeWidget::entryIndex(const QString& path) const {
  for (int i = 0; i < entries_.size(); ++i)
    if (entries_[i].first == path) return i;
  return -1;
}

std::shared_ptr<SourceGroup> FootageTreeWidget::entryGroup(const QString& path) const {
  const int index = entryIndex(path);
  return index < 0 ? nullptr : entries_[index].second;
}

bool FootageTreeWidget::containsFile(const QString& path) const { return entryIndex(path) >= 0; }

QTreeWidgetItem* FootageTreeWidget::rowOf(const QString& path) const {
  for (int i = 0; i < topLevelItemCount(); ++i)
    if (topLevelItem(i)->data(0, kPathRole).toString() == path) return topLevelItem(i);
  return nullptr;
}

// Filter 1 keeps videos, 2 keeps what is not a video, 3 keeps favourites, and any other value
// hides nothing. A video under filter 2 therefore gives true. The group must not be null, since
// cases 1 to 3 dereference it.
bool FootageTreeWidget::rowHiddenByFilter(const std::shared_ptr<SourceGroup>& group, int filter) const {
  switch (filter) {
    case 1:
      return !group->isVideo();
    case 2:
      return group->isVideo();
    case 3:
      return !isFavouriteProject(group->projectSettings());
    default:
      return false;
  }
}

// Null groups and paths already listed are skipped. The entry is stored before the next group is
// looked at, so a path that occurs twice in one call also gets a single row.
void FootageTreeWidget::addSourceGroups(const QVector<std::shared_ptr<SourceGroup>>& groups) {
  if (groups.isEmpty()) return;
  AtelierApplication* app = AtelierApplication::instance();
  const int filter = app ? app->currentFootageFilter() : 0;
  for (const auto& group : groups) {
    if (!group) continue;
    const QString path = group->groupPath();
    if (containsFile(path)) continue;
    entries_.push_back({path, group});
    EventTracker::instance().trackWithPropertiesAndData(nullptr, AnalyticsSession::instance().fileProperties(path),
                                                        footage_event::kImportFootage);
    // Passing the tree as parent puts the row into it at once. The later setItemWidget and
    // setHidden calls need that, as they act on a row the view already holds.
    auto* row = new QTreeWidgetItem(this, kRowType);
    row->setData(0, kPathRole, path);
    row->setData(0, Qt::ToolTipRole, path);
    row->setText(0, QFileInfo(path).fileName());
    const QString icon = rowIcon(group);
    // The plain icon name is kept on the row so that highlightPreviewingFile can derive the
    // highlighted name from it and later return to the plain one.
    row->setData(0, kIconRole, icon);
    if (!icon.isEmpty()) row->setIcon(0, iconNamed(icon));
    // The cheap tests stand first, so the metadata lookup in supportsScenepick happens only for
    // single video files. Only those get an entry and a button in column 1.
    if (!group->isPhotoSequence() && util::PathResolver::getFileMediaType(path) == 1 && supportsScenepick(path)) {
      FarsightEntryManager::instance().addEntry(path);
      if (QWidget* button = FarsightEntryManager::instance().entryWidget(path, 1)) setItemWidget(row, 1, button);
    }
    row->setHidden(rowHiddenByFilter(group, filter));
  }
  // Done once after the loop, because a new file can also change the name of a row that was there
  // before.
  showNames();
}

// Loads each icon on its first use and then serves it from icons_. The reference points into the
// hash, so use it before the next call, which may insert.
const QIcon& FootageTreeWidget::iconNamed(const QString& name) {
  auto found = icons_.find(name);
  if (found == icons_.end()) found = icons_.insert(name, QIcon(name));
  return found.value();
}

// Recomputes the names of all entries, because a name is lengthened or shortened by what else is
// in the list. Text is set only where it differs, which spares the view needless updates.
void FootageTreeWidget::showNames() {
  QStringList paths;
  paths.reserve(entries_.size());
  for (const Entry& entry : entries_) paths << entry.first;
  const QHash<QString, QString> shown = shownFootageNames(paths);
  for (int i = 0; i < topLevelItemCount(); ++i) {
    QTreeWidgetItem* row = topLevelItem(i);
    const QString name = shown.value(row->data(0, kPathRole).toString());
    if (!name.isEmpty() && row->text(0) != name) row->setText(0, name);
  }
}

// Makes the given path the only selected and coloured row. An empty path changes nothing, so the
// earlier highlight stays.
void FootageTreeWidget::highlightPreviewingFile(const QString& path) {
  if (path.isEmpty() || topLevelItemCount() == 0) return;
  for (int i = 0; i < topLevelItemCount(); ++i) {
    QTreeWidgetItem* row = topLevelItem(i);
    const bool equal = row->data(0, kPathRole).toString() == path;
    const QString icon = row->data(0, kIconRole).toString();
    // Selecting rows one by one would send a selection signal for each step. The former blocking
    // state is restored rather than simply switched off, so a caller that has blocked signals
    // itself keeps them blocked.
    const bool blocked = blockSignals(true);
    row->setSelected(equal);
    row->setForeground(0, equal ? highlightColour_ : plainColour_);
    // The highlighted picture has the plain name plus a suffix, so ":/panels/list_icon_video"
    // becomes ":/panels/list_icon_video_hl".
    if (!icon.isEmpty()) row->setIcon(0, iconNamed(equal ? icon + "_hl" : icon));
    // NoUpdate moves the current row without touching the selection that was just set.
    if (equal) setCurrentItem(row, 0, QItemSelectionModel::NoUpdate);
    blockSignals(blocked);
  }
}

QStringList FootageTreeWidget::selectedFiles() const {
  QStringList paths;
  for (QTreeWidgetItem* row : selectedItems()) paths << row->data(0, kPathRole).toString();
  return paths;
}

void FootageTreeWidget::selectAllFootage() { selectAll(); }

void FootageTreeWidget::selectFiles(const QStringList& paths) {
  if (paths.isEmpty()) return;
  for (int i = 0; i < topLevelItemCount(); ++i)
    topLevelItem(i)->setSelected(paths.contains(topLevelItem(i)->data(0, kPathRole).toString(), Qt::CaseSensitive));
}

// Moves keyboard focus to the tree and makes the first selected row current. NoUpdate keeps a
// multiple selection whole, where a plain setCurrentItem would reduce it to one row.
void FootageTreeWidget::focusFirstSelected() {
  setFocus(Qt::OtherFocusReason);
  const QList<QTreeWidgetItem*> selected = selectedItems();
  if (!selected.isEmpty()) setCurrentItem(selected.first(), 0, QItemSelectionModel::NoUpdate);
}

// Goes through removeFootages, so the question about a running analysis and the choice of the next
// preview apply here too.
void FootageTreeWidget::removeCurrentFootage() {
  if (QTreeWidgetItem* row = currentItem()) removeFootages({row->data(0, kPathRole).toString()});
}

// Values outside 0 to 3 are ignored and leave the rows as they are. Filter 0 shows every row
// without looking up its group, and a row with no group in entries_ keeps its present state under
// the other filters.
void FootageTreeWidget::applyFilter(int filter) {
  if (filter < 0 || filter > 3) return;
  for (int i = 0; i < topLevelItemCount(); ++i) {
    QTreeWidgetItem* row = topLevelItem(i);
    if (filter == 0) {
      row->setHidden(false);
      continue;
    }
    const auto group = entryGroup(row->data(0, kPathRole).toString());
    if (group) row->setHidden(rowHiddenByFilter(group, filter));
  }
}

// Clears what hangs on one footage: analysis task, button entry, cached data and row. It leaves
// entries_ and the registry alone, which lets the clear-all branch of removeFootages call it while
// looping over entries_. The group is passed in because the entry may already be gone, and it may
// be null.
void FootageTreeWidget::removeFootageItem(const QString& path, const std::shared_ptr<SourceGroup>& group) {
  if (path.isEmpty()) return;
  if (util::PathResolver::isVideoFile(path)) {
    AnalysisTaskManager::instance().removeAnalysisTask(path);
    FarsightEntryManager::instance().removeEntry(path);
  }
  StabilizerCache::instance().remove(path.toLocal8Bit().toStdString());
  // The footage's pictures leave the thumbnail cache with it: the grid's
  // under the footage path, the strip's under the member files.
  ThumbnailCacheManager& thumbnails = ThumbnailCacheManager::instance();
  thumbnails.removeThumbnails(path);
  if (group)
    for (const QString& member : group->paths()) thumbnails.removeThumbnails(member);
  // Deleting the item also takes it out of the tree, so no separate removal is needed.
  if (QTreeWidgetItem* row = rowOf(path)) delete row;
}

void FootageTreeWidget::removeEntry(const QString& path) {
  const int index = entryIndex(path);
  if (index < 0) return;
  // Copied before the entry goes, so that the group stays alive and its member paths can still be
  // read in removeFootageItem.
  const auto group = entries_[index].second;
  entries_.remove(index);
  if (const auto groups = registry()) groups->removeSourceGroup(path);
  removeFootageItem(path, group);
}

// Returns false only when the user declines, and true for an empty list. If the previewed footage
// stays, the paths are simply removed. If it goes, either everything is cleared or a neighbour
// becomes the new preview.
bool FootageTreeWidget::removeFootages(const QStringList& paths) {
  if (paths.isEmpty()) return true;
  AnalysisTaskManager& analyses = AnalysisTaskManager::instance();
  // All questions are asked before the first removal, one for each path with an unfinished
  // analysis. A refusal at any of them therefore leaves the whole list untouched.
  for (const QString& path : paths) {
    if (!analyses.hasAnalysisTask(path) || analyses.isAnalysisFinished(path)) continue;
    const auto answer = CustomMessageBox::question(
        this, QApplication::applicationName(),
        tr("The footage to be deleted has related analysis task, do you want to continue?"),
        CustomMessageBox::Ok | CustomMessageBox::Cancel);
    if (answer != CustomMessageBox::Ok) return false;
  }

  const QString previewed = previewedName();
  const auto groups = registry();
  bool previewedRemoved = false;
  if (!previewed.isEmpty()) {
    for (const QString& path : paths) {
      if (previewed == path) previewedRemoved = true;
      // A group's path need not be a file on disk. In that case the preview may show one of its
      // members, so the group's member paths are searched for it. This has to happen while the
      // registry still knows the group.
      if (!previewedRemoved && !existingFile(path) && groups)
        if (const auto group = groups->getSourceGroup(path)) previewedRemoved = group->paths().contains(previewed);
      if (previewedRemoved) break;
    }
  }

  if (!previewedRemoved) {
    for (const QString& path : paths) removeEntry(path);
    showNames();
    return true;
  }

  // Holds positions in entries_, each once. The comparison with entries_.size() relies on that:
  // with three entries and the paths a, a, b, it counts two rows and not three.
  removedRows_.clear();
  for (const QString& path : paths) {
    const int index = entryIndex(path);
    if (index >= 0 && !removedRows_.contains(index)) removedRows_.push_back(index);
  }

  // Everything goes, so there is no next footage to preview. The registry is emptied in one call,
  // prepareClearFootage is sent while entries_ is still filled, and clearAllTriggered follows once
  // the entries are gone.
  if (removedRows_.size() == entries_.size()) {
    if (groups) groups->clear();
    for (const Entry& entry : entries_) removeFootageItem(entry.first, entry.second);
    emit prepareClearFootage();
    MetadataCache::instance().clear();
    StabilizerCache::instance().clear();
    entries_.clear();
    emit clearAllTriggered();
    return true;
  }

  // The next preview is the entry after the highest removed one, else the one before the lowest,
  // else the last one that stays. With five entries, removing 1 and 3 gives 4, removing 3 and 4
  // gives 2, and removing 0 and 4 gives 3.
  const int low = *std::min_element(removedRows_.begin(), removedRows_.end());
  const int high = *std::max_element(removedRows_.begin(), removedRows_.end());
  const int n = entries_.size();
  QString next;
  int row = -1;
  if (high + 1 < n) {
    row = high + 1;
  } else if (low > 0) {
    row = low - 1;
  } else {
    for (int i = n - 1; i >= 0; --i)
      if (!removedRows_.contains(i)) {
        row = i;
        break;
      }
  }
  // The path is taken now because the removals below shift the positions.
  if (row >= 0) next = entries_[row].first;

  for (const QString& path : paths)
    if (!path.isEmpty()) removeEntry(path);
  showNames();

  // The next footage's own row becomes current (in highlightPreviewingFile);
  // no other row is made current on the way.
  highlightPreviewingFile(next);
  emit previewingFileChanged(next);
  return true;
}

// Starts the preview of a row. The group is looked up in the registry, not in entries_, and a path
// unknown there is logged and ignored.
void FootageTreeWidget::OnItemDoubleClicked(QTreeWidgetItem* item) {
  if (!item) return;
  const QString path = item->data(0, kPathRole).toString();
  if (path.isEmpty()) return;
  const auto groups = registry();
  const auto group = groups ? groups->getSourceGroup(path) : nullptr;
  if (!group) {
    LLOG(ERROR) << "SourceGroup is empty for path: " << path.toLocal8Bit().constData();
    return;
  }
  // These four types are photo sequences, whose path need not be a file, so they skip the check on
  // disk. Any other footage must still exist as a file, or the user is warned and the preview
  // stays as it was.
  switch (group->footageType()) {
    case FootageType::kPhotoHdr:
    case FootageType::kPhotoSuperNight:
    case FootageType::kPhotoInterval:
    case FootageType::kPhotoBurst:
      item->setSelected(true);
      break;
    default:
      if (!QFileInfo(path).isFile()) {
        CustomMessageBox::warning(this, QApplication::applicationName(),
                                  tr("The file doesn't exist in file system!"), CustomMessageBox::Ok);
        return;
      }
  }
  // A double click on the footage already in preview does not send the signal again.
  if (path != previewedName()) {
    highlightPreviewingFile(path);
    emit previewingFileChanged(path);
  }
}

// Works on a copy of the paths, since removeFootages changes entries_ on the way. When the user
// declines, the rows stay and false is returned.
bool FootageTreeWidget::OnClearFootage() {
  QStringList paths;
  for (const Entry& entry : entries_) paths << entry.first;
  const bool removed = removeFootages(paths);
  if (removed) clear();
  return removed;
}

// The flag comes from the action's data, which addSelectionActions sets each time the menu is
// built: true to start, false to abort. It works only when called through an action's signal,
// because sender() is null otherwise.
void FootageTreeWidget::onBatchScenepickTriggered() {
  if (auto* action = qobject_cast<QAction*>(sender())) emit batchScenepickTriggered(action->data().toBool());
}

// Only asks for the removal. The signal is sent even when nothing is selected, so a receiver has
// to accept an empty list.
void FootageTreeWidget::OnRemoveFootageTriggered() { emit prepareRemoveFootage(selectedFiles()); }

void FootageTreeWidget::OnFilePropertyTriggered() {
  const QStringList files = selectedFiles();
  if (!files.isEmpty()) emit filePropertyTriggered(files.first());
}

void FootageTreeWidget::OnRevelInShellTriggered() {
  const QStringList files = selectedFiles();
  if (!files.isEmpty()) revealInFileManager(this, files.first());
}

void FootageTreeWidget::OnSingleExportTriggered() {
  const QStringList files = selectedFiles();
  if (!files.isEmpty()) emit singleExportTriggered(files.first());
}

void FootageTreeWidget::OnBatchExportTriggered() {
  const QStringList files = selectedFiles();
  if (!files.isEmpty()) emit batchExportTriggered(files);
}

void FootageTreeWidget::onOpenWithFCPXTriggered() {
  const QStringList files = selectedFiles();
  if (!files.isEmpty()) emit openWithFCPXTriggered(files);
}

// Fills the shared menu for the current selection and returns false when there is nothing to show,
// either because no row is selected or because pos, in viewport coordinates, hits no row.
bool FootageTreeWidget::buildContextMenu(const QPoint& pos) {
  const QStringList selected = selectedFiles();
  if (selected.isEmpty()) return false;
  // The menu is refilled on every call. Its actions belong to the widget and not to the menu, so
  // clear() only takes them out and they can be added again.
  menu->clear();
  lastMenuPos_ = pos;
  QTreeWidgetItem* row = itemAt(pos);
  if (!row) return false;
  // One selected row gets the actions for a single file, two or more get batch export instead.
  // File properties need a file on disk, so a group path that is none goes without them.
  if (selected.size() == 1) {
    menu->addAction(revealInShellAction);
    if (existingFile(selected.first())) menu->addAction(filePropertiesAction);
    menu->addAction(startExportAction);
  } else {
    menu->addAction(batchExportAction);
  }
  addSelectionActions(selected);
  if (row->type() == kRowType) {
    menu->addAction(FootageMenuActions::removeAction);
    menu->addAction(clearAllAction);
  }
  return true;
}

void FootageTreeWidget::contextMenuEvent(QContextMenuEvent* event) {
  if (!buildContextMenu(viewport()->mapFrom(this, event->pos()))) return;
  menu->exec(QCursor::pos());
  event->accept();
}

bool FootageTreeWidget::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    if (QTreeWidgetItem* row = itemAt(viewport()->mapFrom(this, help->pos())))
      QToolTip::showText(help->globalPos(), row->data(0, kPathRole).toString(), this);
  }
  return QTreeWidget::event(event);
}

// Over empty space the index sent is invalid, which tells receivers that no row is under the
// mouse.
void FootageTreeWidget::mouseMoveEvent(QMouseEvent* event) {
  emit hoverIndexChanged(indexAt(event->pos()));
  QTreeWidget::mouseMoveEvent(event);
}

// Backspace and Delete ask for the removal of the selection. Other keys end here, as the base
// class is not called.
void FootageTreeWidget::keyReleaseEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete) OnRemoveFootageTriggered();
}

void FootageTreeWidget::focusInEvent(QFocusEvent*) { emit focusIn(); }

// A context menu takes the focus with PopupFocusReason. Leaving that case out keeps the list from
// reporting a lost focus each time its menu opens.
void FootageTreeWidget::focusOutEvent(QFocusEvent* event) {
  if (event->reason() != Qt::PopupFocusReason) emit focusOut();
}

}  // namespace atelier
