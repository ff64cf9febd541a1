/*
 * Shows the footage as a grid in which each path has a light list item at once and a tile widget
 * only when it comes near the view. New items wait in withoutTile_. Adding, scrolling, resizing,
 * showing and filtering start a timer, and makeShownTiles then builds the tiles in reach through
 * tileOf. Path, kind and favourite mark live in the item's roles, with names and the preview path
 * kept beside them, so a late tile can be brought up to date. Pictures come from the cache or
 * arrive later through onThumbnailImageReady.
 */
#include "widgets/footage/footage_thumbnail_container.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QCursor>
#include <QKeyEvent>
#include <QMenu>
#include <QShowEvent>

#include "app/atelier_application.h"
#include "meta_data/metadata_cache.h"
#include "meta_data/video_meta_data.h"
#include "models/source_group.h"
#include "models/source_group_manager.h"
#include "thumbnail/async_thumbnail_service.h"
#include "thumbnail/thumbnail_cache_manager.h"
#include "thumbnail/thumbnail_task.h"
#include "utilities/path_resolver.h"
#include "widgets/footage/footage_thumbnail_widget.h"
#include "widgets/footage/thumbnail_images.h"
#include "widgets/item_delegates.h"

namespace atelier {

namespace {
constexpr int kPathRole = Qt::UserRole + 1;
// What the filters read of an item whose tile is not made yet.
constexpr int kVideoRole = Qt::UserRole + 2;
constexpr int kFavouriteRole = Qt::UserRole + 3;

// Works from the item's roles alone, so items without a tile can be filtered too. The numbers mean
// the same as in the list view: 1 for videos, 2 for the rest, 3 for favourites.
bool hiddenUnder(int filter, const QListWidgetItem* item) {
  switch (filter) {
    case 1: return !item->data(kVideoRole).toBool();
    case 2: return item->data(kVideoRole).toBool();
    case 3: return !item->data(kFavouriteRole).toBool();
    default: return false;
  }
}
}  // namespace

FootageThumbnailContainer::FootageThumbnailContainer(QWidget* parent) : QListWidget(parent) {
  setObjectName("footage_thumbnail_container");
  setViewMode(QListView::IconMode);
  setFlow(QListView::LeftToRight);
  setSelectionBehavior(QAbstractItemView::SelectItems);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setSpacing(5);
  setItemDelegate(new NoFocusDelegate(this));
  setMovement(QListView::Static);
  refreshMenu_ = new QMenu(this);
  auto* refresh = new QAction(tr("Refresh"), refreshMenu_);
  refreshMenu_->addAction(refresh);
  connect(refresh, &QAction::triggered, this, [this] { relayout(); });
  connect(this, &QListWidget::itemSelectionChanged, this, &FootageThumbnailContainer::onItemSelectionChanged);
  // With an interval of 0 the timer fires once the pending events are handled. Starting it again
  // only restarts it, so a burst of scroll or resize events ends in one pass over the items.
  tileTimer_ = new QTimer(this);
  tileTimer_->setSingleShot(true);
  tileTimer_->setInterval(0);
  connect(tileTimer_, &QTimer::timeout, this, &FootageThumbnailContainer::makeShownTiles);
  // One connection serves every request; each result is taken once.
  connect(&AsyncThumbnailService::instance(), &AsyncThumbnailService::thumbnailReady, this,
          qOverload<QString, int, QObject*, int, int, qlonglong>(&FootageThumbnailContainer::onThumbnailImageReady));
}

// QObject would drop the connection only after this class's members are destroyed. Cutting it here
// keeps a result from reaching the slot in between.
FootageThumbnailContainer::~FootageThumbnailContainer() {
  disconnect(&AsyncThumbnailService::instance(), nullptr, this, nullptr);
}

// Setting the flow makes a visible view lay out its items again, even when the value stays the
// same.
void FootageThumbnailContainer::relayout() {
  setFlow(QListView::LeftToRight);
  viewport()->update();
}

// Gives the tile only if it exists and never makes one. Code that merely updates tiles uses this,
// since tileOf in a loop over all items would build the whole grid.
FootageThumbnailWidget* FootageThumbnailContainer::madeTileOf(QListWidgetItem* item) const {
  return item ? qobject_cast<FootageThumbnailWidget*>(itemWidget(item)) : nullptr;
}

// Returns the existing tile or makes the one still waiting. Null comes back for a null item and
// for one that is not in withoutTile_.
FootageThumbnailWidget* FootageThumbnailContainer::tileOf(QListWidgetItem* item) const {
  if (FootageThumbnailWidget* tile = madeTileOf(item)) return tile;
  const auto waiting = withoutTile_.constFind(item);
  if (waiting == withoutTile_.constEnd()) return nullptr;
  // Made on first use: the grid's state (the tile's picture, selection,
  // preview mark and favourite) is the item's, so a late tile shows as an
  // early one would.
  auto* self = const_cast<FootageThumbnailContainer*>(this);
  // The group is copied out because removing the item from the hash makes the iterator invalid.
  const std::shared_ptr<SourceGroup> group = waiting.value();
  self->withoutTile_.remove(item);
  FootageThumbnailWidget* tile = self->createTile(group);
  if (!tileSize_.isValid()) self->tileSize_ = tile->sizeHint();
  item->setSizeHint(tileSize_);
  self->setItemWidget(item, tile);
  // From here the tile catches up with changes made before it existed: favourite mark, shown name,
  // preview mark and selection. A new kind of tile state has to be added here as well, or late
  // tiles will lack it.
  tile->setFavourite(item->data(kFavouriteRole).toBool());
  tile->setShownName(shownNames_.value(tile->filePath()));
  const bool previewing = !previewing_.isEmpty() && tile->filePath() == previewing_;
  tile->setPreviewing(previewing);
  tile->setSelected(item->isSelected());
  // Called only here, when the tile is new. Connecting a tile a second time would deliver each of
  // its signals twice.
  self->connectTile(tile);
  ++self->tilesMade_;
  return tile;
}

// Makes the tile when it is still waiting, even if it is out of view. An unknown path gives null.
FootageThumbnailWidget* FootageThumbnailContainer::thumbnailWidget(const QString& path) const {
  return tileOf(items_.value(path, nullptr));
}

// Measured once and then kept, as items need a size before any tile exists.
QSize FootageThumbnailContainer::tileSize() {
  if (!tileSize_.isValid()) {
    // Every tile has the size of its picture and two lines of its name. The
    // probe names no footage: a tile of a real one would register (and, at
    // its end, take along) the footage's auto-framing button.
    FootageThumbnailWidget probe(QString(), FootageThumbnailInfo{}, nullptr);
    tileSize_ = probe.sizeHint();
  }
  return tileSize_;
}

FootageThumbnailWidget* FootageThumbnailContainer::createTile(const std::shared_ptr<SourceGroup>& group) {
  const QString path = group->groupPath();
  FootageThumbnailInfo info;
  info.badgeCode = group->badgeCode();
  info.favourite = isFavouriteProject(group->projectSettings());
  // Only an existing file is asked for metadata, and only a video sets the duration. Otherwise the
  // tile gets file state 2 and durationMs keeps its default.
  if (isExistingFile(path.toLocal8Bit().toStdString())) {
    const auto metadata = MetadataCache::instance().getMetadata(path, true);
    if (metadata && metadata->IsVideo())
      if (const auto video = metadata->ToVideoMetaData()) info.durationMs = video->GetDurationMs();
  } else {
    info.fileState = 2;
  }
  auto* tile = new FootageThumbnailWidget(path, info, this);
  ThumbnailTask task;
  task.filePath = path;
  task.width = 400;
  task.height = 400;
  task.viewKind = 0;
  task.square = 1;
  // The service reports results to all listeners, and the owner is how onThumbnailImageReady picks
  // out the requests made here.
  task.owner = this;
  const QImage image = cachedThumbnailOrRequest(task);
  // A null image means that the picture is not in the cache yet. The tile is then shown without it
  // until the result arrives.
  if (!image.isNull()) tile->setThumbnailImage(image);
  return tile;
}

// Most signals pass straight on to the container's own. Batch export and opening in FCPX go
// through slots that add the selected paths, and a preview request first moves the highlight.
void FootageThumbnailContainer::connectTile(FootageThumbnailWidget* tile) {
  connect(tile, &FootageThumbnailWidget::clearAllTriggered, this, &FootageThumbnailContainer::onClearAllTriggered);
  connect(tile, &FootageThumbnailWidget::singleExportTriggered, this,
          &FootageThumbnailContainer::singleExportTriggered);
  connect(tile, &FootageThumbnailWidget::filePropertyTriggered, this,
          &FootageThumbnailContainer::filePropertyTriggered);
  connect(tile, &FootageThumbnailWidget::preparePreviewFile, this, &FootageThumbnailContainer::onPreviewFile);
  connect(tile, &FootageThumbnailWidget::batchExportTriggered, this,
          &FootageThumbnailContainer::onBatchExportTriggered);
  connect(tile, &FootageThumbnailWidget::removeFootageTriggered, this,
          &FootageThumbnailContainer::prepareRemoveFootage);
  connect(tile, &FootageThumbnailWidget::batchScenepickTriggered, this,
          &FootageThumbnailContainer::batchScenepickTriggered);
  connect(tile, &FootageThumbnailWidget::batchMarkFavouriteTriggered, this,
          &FootageThumbnailContainer::batchMarkFavouriteTriggered);
  connect(tile, &FootageThumbnailWidget::openWithFCPXTriggered, this,
          &FootageThumbnailContainer::onOpenWithFCPXTriggered);
}

// Null groups and paths already in items_ are skipped, also when a path comes twice in the same
// call.
void FootageThumbnailContainer::addSourceGroups(const QVector<std::shared_ptr<SourceGroup>>& groups) {
  if (groups.isEmpty()) return;
  AtelierApplication* app = AtelierApplication::instance();
  const int filter = app ? app->currentFootageFilter() : 0;
  // Every item at the tiles' one size, so that the list lays out once for
  // all of them; the tiles come with the first look at them.
  QSize size;
  for (const auto& group : groups) {
    if (!group || items_.contains(group->groupPath())) continue;
    // Measured only when there is an item to add, so a call that brings nothing new builds no
    // probe tile.
    if (!size.isValid()) size = tileSize();
    auto* item = new QListWidgetItem;
    item->setData(kPathRole, group->groupPath());
    item->setData(kVideoRole, util::PathResolver::isVideoFile(group->groupPath()));
    item->setData(kFavouriteRole, isFavouriteProject(group->projectSettings()));
    item->setSizeHint(size);
    items_.insert(group->groupPath(), item);
    withoutTile_.insert(item, group);
    addItem(item);
    // The item has to be in the list before it can be hidden, so this follows addItem.
    item->setHidden(hiddenUnder(filter, item));
  }
  showNames();
  relayout();
  scheduleShownTiles();
}

// The names are kept in shownNames_ for tiles made later, and tiles already made are updated at
// once.
void FootageThumbnailContainer::showNames() {
  shownNames_ = shownFootageNames(items_.keys());
  for (auto it = items_.cbegin(); it != items_.cend(); ++it)
    if (FootageThumbnailWidget* tile = madeTileOf(it.value())) tile->setShownName(shownNames_.value(it.key()));
}

void FootageThumbnailContainer::scheduleShownTiles() {
  if (!withoutTile_.isEmpty()) tileTimer_->start();
}

// While the grid is hidden nothing is made, and showEvent starts the timer again later.
void FootageThumbnailContainer::makeShownTiles() {
  if (withoutTile_.isEmpty() || !isVisible()) return;
  // What is in view and a screen above and below it.
  const QRect view = viewport()->rect();
  // With a view 600 pixels high this reaches from 600 above its top to 600 below its bottom, so
  // short scrolls find their tiles ready.
  const QRect reach = view.adjusted(0, -view.height(), 0, view.height());
  // Collected first and made afterwards, because tileOf removes each item from withoutTile_, which
  // must not happen while that hash is being walked.
  QVector<QListWidgetItem*> shown;
  for (auto it = withoutTile_.cbegin(); it != withoutTile_.cend(); ++it)
    if (!it.key()->isHidden() && visualItemRect(it.key()).intersects(reach)) shown << it.key();
  for (QListWidgetItem* item : shown) tileOf(item);
}

// Removes one item with everything that points to it. The tile's signals are cut first, so a tile
// still waiting for its deletion reports nothing more.
void FootageThumbnailContainer::forgetItem(QListWidgetItem* item) {
  if (FootageThumbnailWidget* tile = madeTileOf(item)) {
    tile->disconnect();
    removeItemWidget(item);
    // Deleted once the event loop is back: the removal may come from the
    // tile's own context menu, which is still inside its exec() here.
    retireTile(tile);
    --tilesMade_;
  }
  // Both hashes hold the raw item pointer, so they let go of it before the item is deleted. The
  // path is read from the item for the same reason.
  withoutTile_.remove(item);
  items_.remove(item->data(kPathRole).toString());
  // takeItem hands the item over to the caller, so it has to be deleted here.
  delete takeItem(row(item));
}

// Unknown paths are ignored. Afterwards a name that was shared may be unique again, and items that
// moved up into view may still need their tiles.
void FootageThumbnailContainer::removeFootages(const QStringList& paths) {
  for (const QString& path : paths)
    if (QListWidgetItem* item = items_.value(path, nullptr)) forgetItem(item);
  showNames();
  scheduleShownTiles();
}

// Takes items from the end, so no remaining item changes its row on the way.
void FootageThumbnailContainer::clearFootage() {
  while (count() > 0) forgetItem(item(count() - 1));
  shownNames_.clear();
}

// The path is remembered because tiles made later compare themselves with it. The file also
// becomes the only selected one, while a path not in the grid clears both marks everywhere.
void FootageThumbnailContainer::highlightPreviewingFile(const QString& path) {
  previewing_ = path;
  for (int i = 0; i < count(); ++i) {
    QListWidgetItem* it = item(i);
    const bool equal = it->data(kPathRole).toString() == path;
    if (FootageThumbnailWidget* tile = madeTileOf(it)) {
      tile->setPreviewing(equal);
      tile->setSelected(equal);
    }
    it->setSelected(equal);
  }
}

void FootageThumbnailContainer::setAllSelected(bool selected) {
  if (selected)
    selectAll();
  else
    clearSelection();
  for (int i = 0; i < count(); ++i)
    if (FootageThumbnailWidget* tile = madeTileOf(item(i))) tile->setSelected(selected);
}

void FootageThumbnailContainer::selectFiles(const QStringList& paths, bool selected) {
  for (int i = 0; i < count(); ++i)
    if (FootageThumbnailWidget* tile = madeTileOf(item(i))) tile->setSelected(false);
  for (const QString& path : paths) {
    QListWidgetItem* it = items_.value(path, nullptr);
    if (!it) continue;
    it->setSelected(selected);
    if (FootageThumbnailWidget* tile = madeTileOf(it)) tile->setSelected(selected);
  }
}

QStringList FootageThumbnailContainer::selectedFiles() const {
  QStringList paths;
  for (QListWidgetItem* it : selectedItems()) paths << it->data(kPathRole).toString();
  return paths;
}

// Values outside 0 to 3 change nothing.
void FootageThumbnailContainer::applyFilter(int filter) {
  if (filter < 0 || filter > 3) return;
  for (int i = 0; i < count(); ++i) {
    QListWidgetItem* it = item(i);
    // The favourite state may have changed since the item was added, so it is read again before it
    // decides what is hidden. The other filters rest on the kind of file, which is set once.
    if (filter == 3) {
      const bool favourite = isFavouriteFootage(it->data(kPathRole).toString());
      it->setData(kFavouriteRole, favourite);
      if (FootageThumbnailWidget* tile = madeTileOf(it)) tile->setFavourite(favourite);
    }
    it->setHidden(hiddenUnder(filter, it));
  }
  relayout();
  // Items that have just come into view may never have had a tile.
  scheduleShownTiles();
}

// Updates roles and tiles but not which items are hidden. That takes a new applyFilter call.
void FootageThumbnailContainer::refreshFavouriteMarks() {
  AtelierApplication* app = AtelierApplication::instance();
  const auto registry = app ? app->sourceGroupManager() : nullptr;
  if (!registry) return;
  for (int i = 0; i < count(); ++i) {
    QListWidgetItem* it = item(i);
    const auto group = registry->getSourceGroup(it->data(kPathRole).toString());
    if (!group) continue;
    const bool favourite = isFavouriteProject(group->projectSettings());
    it->setData(kFavouriteRole, favourite);
    if (FootageThumbnailWidget* tile = madeTileOf(it)) tile->setFavourite(favourite);
  }
}

void FootageThumbnailContainer::onClearAllTriggered() { emit clearAllTriggered(); }

void FootageThumbnailContainer::onBatchExportTriggered() { emit batchExportTriggered(selectedFiles()); }

void FootageThumbnailContainer::onThumbnailImageReady(QString file_path, int clip_id, QObject* owner, int width,
                                                      int height, qlonglong timeStampMs) {
  // Other views use the same service, so results with another owner are not taken here. A result
  // for footage that was removed in the meantime ends at the lookup below.
  if (owner != this) return;
  QListWidgetItem* item = items_.value(file_path, nullptr);
  if (!item) return;
  // Taken into the cache also for an item whose tile is not made (yet).
  const QImage image = takeFinishedThumbnail(file_path, clip_id, width, height, timeStampMs);
  FootageThumbnailWidget* tile = madeTileOf(item);
  if (tile && !image.isNull()) tile->setThumbnailImage(image);
}

// For results without a time stamp, which count as time 0.
void FootageThumbnailContainer::onThumbnailImageReady(QString file_path, int clip_id, QObject* owner, int width,
                                                      int height) {
  onThumbnailImageReady(file_path, clip_id, owner, width, height, 0);
}

void FootageThumbnailContainer::onPreviewFile(QString source_path) {
  highlightPreviewingFile(source_path);
  emit previewingFileChanged(source_path);
}

// A tile does not see the selection of the list, so each made tile is given the state of its item.
// Tiles made later read it in tileOf.
void FootageThumbnailContainer::onItemSelectionChanged() {
  for (int i = 0; i < count(); ++i)
    if (FootageThumbnailWidget* tile = madeTileOf(item(i))) tile->setSelected(item(i)->isSelected());
  viewport()->update();
}

void FootageThumbnailContainer::onOpenWithFCPXTriggered() {
  const QStringList files = selectedFiles();
  if (!files.isEmpty()) emit openWithFCPXTriggered(files);
}

// The base class handles the new size first. Which tiles are in reach is worked out later, when
// the timer fires, and so with the new layout.
void FootageThumbnailContainer::resizeEvent(QResizeEvent* event) {
  QListWidget::resizeEvent(event);
  relayout();
  scheduleShownTiles();
}

void FootageThumbnailContainer::showEvent(QShowEvent* event) {
  QListWidget::showEvent(event);
  scheduleShownTiles();
}

// Every scroll passes through here, whether by wheel, bar or code, so tiles are made for whatever
// comes into reach.
void FootageThumbnailContainer::scrollContentsBy(int dx, int dy) {
  QListWidget::scrollContentsBy(dx, dy);
  scheduleShownTiles();
}

void FootageThumbnailContainer::contextMenuEvent(QContextMenuEvent* event) {
  if (!itemAt(event->pos())) return;
  refreshMenu_->exec(QCursor::pos());
  event->accept();
}

// Backspace and Delete ask for the removal of the selected files, and an empty selection sends
// nothing. Other keys are not passed to the base class.
void FootageThumbnailContainer::keyReleaseEvent(QKeyEvent* event) {
  if (event->key() != Qt::Key_Backspace && event->key() != Qt::Key_Delete) return;
  const QStringList files = selectedFiles();
  if (!files.isEmpty()) emit prepareRemoveFootage(files);
}

}  // namespace atelier
