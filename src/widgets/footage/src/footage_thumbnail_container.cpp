#include "widgets/footage/footage_thumbnail_container.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QCursor>
#include <QKeyEvent>
#include <QMenu>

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
  // One connection serves every request; each result is taken once.
  connect(&AsyncThumbnailService::instance(), &AsyncThumbnailService::thumbnailReady, this,
          qOverload<QString, int, QObject*, int, int, qlonglong>(&FootageThumbnailContainer::onThumbnailImageReady));
}

FootageThumbnailContainer::~FootageThumbnailContainer() {
  disconnect(&AsyncThumbnailService::instance(), nullptr, this, nullptr);
}

void FootageThumbnailContainer::relayout() {
  setFlow(QListView::LeftToRight);
  viewport()->update();
}

FootageThumbnailWidget* FootageThumbnailContainer::tileOf(QListWidgetItem* item) const {
  return item ? qobject_cast<FootageThumbnailWidget*>(itemWidget(item)) : nullptr;
}

FootageThumbnailWidget* FootageThumbnailContainer::thumbnailWidget(const QString& path) const {
  for (int i = 0; i < count(); ++i)
    if (item(i)->data(kPathRole).toString() == path) return tileOf(item(i));
  return nullptr;
}

FootageThumbnailWidget* FootageThumbnailContainer::createTile(const std::shared_ptr<SourceGroup>& group) {
  const QString path = group->groupPath();
  FootageThumbnailInfo info;
  info.badgeCode = group->badgeCode();
  info.favourite = isFavouriteProject(group->projectSettings());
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
  task.owner = this;
  const QImage image = cachedThumbnailOrRequest(task);
  if (!image.isNull()) tile->setThumbnailImage(image);
  return tile;
}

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

void FootageThumbnailContainer::addSourceGroups(const QVector<std::shared_ptr<SourceGroup>>& groups) {
  if (groups.isEmpty()) return;
  AtelierApplication* app = AtelierApplication::instance();
  const int filter = app ? app->currentFootageFilter() : 0;
  QVector<FootageThumbnailWidget*> tiles;
  for (const auto& group : groups) {
    if (!group || thumbnailWidget(group->groupPath())) continue;
    bool known = false;
    for (FootageThumbnailWidget* tile : tiles) known = known || tile->filePath() == group->groupPath();
    if (!known) tiles << createTile(group);
  }
  for (FootageThumbnailWidget* tile : tiles) {
    bool visible = true;
    if (filter == 2) visible = !tile->isVideo();
    if (filter == 1) visible = tile->isVideo();
    if (filter == 3) visible = tile->isFavourite();
    auto* item = new QListWidgetItem(this);
    item->setData(kPathRole, tile->filePath());
    item->setSizeHint(tile->sizeHint());
    setItemWidget(item, tile);
    item->setHidden(!visible);
    connectTile(tile);
  }
  relayout();
}

void FootageThumbnailContainer::removeFootages(const QStringList& paths) {
  for (const QString& path : paths) {
    for (int row = count() - 1; row >= 0; --row) {
      QListWidgetItem* it = item(row);
      if (it->data(kPathRole).toString() != path) continue;
      if (FootageThumbnailWidget* tile = tileOf(it)) {
        tile->disconnect();
        removeItemWidget(it);
        delete tile;
      }
      delete takeItem(row);
      break;
    }
  }
}

void FootageThumbnailContainer::clearFootage() {
  while (count() > 0) {
    QListWidgetItem* it = item(count() - 1);
    if (FootageThumbnailWidget* tile = tileOf(it)) {
      tile->disconnect();
      removeItemWidget(it);
      delete tile;
    }
    delete takeItem(count() - 1);
  }
}

void FootageThumbnailContainer::highlightPreviewingFile(const QString& path) {
  for (int i = 0; i < count(); ++i) {
    FootageThumbnailWidget* tile = tileOf(item(i));
    if (!tile) continue;
    const bool equal = tile->filePath() == path;
    tile->setPreviewing(equal);
    tile->setSelected(equal);
    item(i)->setSelected(equal);
  }
}

void FootageThumbnailContainer::setAllSelected(bool selected) {
  if (selected)
    selectAll();
  else
    clearSelection();
  for (int i = 0; i < count(); ++i)
    if (FootageThumbnailWidget* tile = tileOf(item(i))) tile->setSelected(selected);
}

void FootageThumbnailContainer::selectFiles(const QStringList& paths, bool selected) {
  for (int i = 0; i < count(); ++i)
    if (FootageThumbnailWidget* tile = tileOf(item(i))) tile->setSelected(false);
  for (int i = 0; i < count(); ++i) {
    FootageThumbnailWidget* tile = tileOf(item(i));
    if (!tile || !paths.contains(tile->filePath())) continue;
    item(i)->setSelected(selected);
    tile->setSelected(selected);
  }
}

QStringList FootageThumbnailContainer::selectedFiles() const {
  QStringList paths;
  for (QListWidgetItem* it : selectedItems())
    if (FootageThumbnailWidget* tile = tileOf(it)) paths << tile->filePath();
  return paths;
}

void FootageThumbnailContainer::applyFilter(int filter) {
  if (filter < 0 || filter > 3) return;
  for (int i = 0; i < count(); ++i) {
    QListWidgetItem* it = item(i);
    FootageThumbnailWidget* tile = tileOf(it);
    switch (filter) {
      case 0:
        it->setHidden(false);
        break;
      case 1:
        it->setHidden(!(tile && tile->isVideo()));
        break;
      case 2:
        it->setHidden(!tile || tile->isVideo());
        break;
      case 3:
        if (tile) tile->setFavourite(isFavouriteFootage(tile->filePath()));
        it->setHidden(!(tile && tile->isFavourite()));
        break;
    }
  }
  relayout();
}

void FootageThumbnailContainer::refreshFavouriteMarks() {
  AtelierApplication* app = AtelierApplication::instance();
  const auto registry = app ? app->sourceGroupManager() : nullptr;
  if (!registry) return;
  for (int i = 0; i < count(); ++i) {
    FootageThumbnailWidget* tile = tileOf(item(i));
    if (!tile) continue;
    if (const auto group = registry->getSourceGroup(tile->filePath()))
      tile->setFavourite(isFavouriteProject(group->projectSettings()));
  }
}

void FootageThumbnailContainer::onClearAllTriggered() { emit clearAllTriggered(); }

void FootageThumbnailContainer::onBatchExportTriggered() { emit batchExportTriggered(selectedFiles()); }

void FootageThumbnailContainer::onThumbnailImageReady(QString file_path, int clip_id, QObject* owner, int width,
                                                      int height, qlonglong timeStampMs) {
  if (owner != this) return;
  FootageThumbnailWidget* tile = thumbnailWidget(file_path);
  if (!tile) return;
  const QImage image = takeFinishedThumbnail(file_path, clip_id, width, height, timeStampMs);
  if (!image.isNull()) tile->setThumbnailImage(image);
}

void FootageThumbnailContainer::onThumbnailImageReady(QString file_path, int clip_id, QObject* owner, int width,
                                                      int height) {
  onThumbnailImageReady(file_path, clip_id, owner, width, height, 0);
}

void FootageThumbnailContainer::onPreviewFile(QString source_path) {
  highlightPreviewingFile(source_path);
  emit previewingFileChanged(source_path);
}

void FootageThumbnailContainer::onItemSelectionChanged() {
  for (int i = 0; i < count(); ++i)
    if (FootageThumbnailWidget* tile = tileOf(item(i))) tile->setSelected(item(i)->isSelected());
  viewport()->update();
}

void FootageThumbnailContainer::onOpenWithFCPXTriggered() {
  const QStringList files = selectedFiles();
  if (!files.isEmpty()) emit openWithFCPXTriggered(files);
}

void FootageThumbnailContainer::resizeEvent(QResizeEvent* event) {
  QListWidget::resizeEvent(event);
  relayout();
}

void FootageThumbnailContainer::contextMenuEvent(QContextMenuEvent* event) {
  if (!itemAt(event->pos())) return;
  refreshMenu_->exec(QCursor::pos());
  event->accept();
}

void FootageThumbnailContainer::keyReleaseEvent(QKeyEvent* event) {
  if (event->key() != Qt::Key_Backspace && event->key() != Qt::Key_Delete) return;
  const QStringList files = selectedFiles();
  if (!files.isEmpty()) emit prepareRemoveFootage(files);
}

}  // namespace atelier
