// atelier::FootageThumbnailContainer: the thumbnail mode of the footage panel,
// a list in icon mode with one tile (FootageThumbnailWidget) per footage
// group; each item keeps the footage path under role 257. The panel adds,
// selects, marks, filters and removes footage here; the tiles' menu choices
// come out as the grid's signals. Pictures come from the thumbnail cache or
// the thumbnail service. GUI thread only.
//
// A tile is a widget of its own, so tiles are made only for the items the
// list shows (and for any item asked for by path): a folder of thousands of
// files is listed at once, every item of one size, and its tiles follow as
// the list is scrolled.
#pragma once

#include <QHash>
#include <QListWidget>
#include <QSize>
#include <QTimer>
#include <QString>
#include <QStringList>
#include <QVector>
#include <memory>

class QMenu;

namespace atelier {

class FootageThumbnailWidget;
class SourceGroup;

class FootageThumbnailContainer : public QListWidget {
  Q_OBJECT

 public:
  explicit FootageThumbnailContainer(QWidget* parent = nullptr);
  ~FootageThumbnailContainer() override;

  void addSourceGroups(const QVector<std::shared_ptr<SourceGroup>>& groups);
  void removeFootages(const QStringList& paths);
  void clearFootage();
  void highlightPreviewingFile(const QString& path);
  void setAllSelected(bool selected);
  void selectFiles(const QStringList& paths, bool selected);
  QStringList selectedFiles() const;
  // 0 all, 1 videos, 2 photos, 3 favourites; other values change nothing.
  void applyFilter(int filter);
  void refreshFavouriteMarks();
  // The tile of a footage path, made now when it has none yet (null for a
  // path not in the list).
  FootageThumbnailWidget* thumbnailWidget(const QString& path) const;
  // How many items have their tile made.
  int tilesMade() const { return tilesMade_; }
  QMenu* refreshMenu() const { return refreshMenu_; }

 signals:
  void previewingFileChanged(QString source_path);
  void clearAllTriggered();
  void filePropertyTriggered(QString source_path);
  void singleExportTriggered(QString source_path);
  void batchExportTriggered(QStringList source_paths);
  void revealExplorerTriggered();
  void prepareRemoveFootage(QStringList footage_to_remove);
  void batchScenepickTriggered(bool start_scenepick);
  void batchMarkFavouriteTriggered();
  void openWithFCPXTriggered(QStringList source_paths);

 public slots:
  void onClearAllTriggered();
  void onBatchExportTriggered();
  void onThumbnailImageReady(QString file_path, int clip_id, QObject* owner, int width, int height,
                             qlonglong timeStampMs);
  void onThumbnailImageReady(QString file_path, int clip_id, QObject* owner, int width, int height);
  void onPreviewFile(QString source_path);
  void onItemSelectionChanged();
  void onOpenWithFCPXTriggered();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;

 private:
  FootageThumbnailWidget* createTile(const std::shared_ptr<SourceGroup>& group);
  // The item's tile, made first where it has none yet.
  FootageThumbnailWidget* tileOf(QListWidgetItem* item) const;
  // The item's tile where it has been made, else null.
  FootageThumbnailWidget* madeTileOf(QListWidgetItem* item) const;
  void connectTile(FootageThumbnailWidget* tile);
  void relayout();
  // The tiles of the items in view (and a screen beyond), made once the
  // event loop turns.
  void scheduleShownTiles();
  void makeShownTiles();
  QSize tileSize();
  void forgetItem(QListWidgetItem* item);
  // The tiles' names, with their folders where two share a file name.
  void showNames();

  QMenu* refreshMenu_ = nullptr;
  QHash<QString, QListWidgetItem*> items_;
  QHash<QListWidgetItem*, std::shared_ptr<SourceGroup>> withoutTile_;
  QSize tileSize_;
  QTimer* tileTimer_ = nullptr;
  int tilesMade_ = 0;
  QString previewing_;
  QHash<QString, QString> shownNames_;
};

}  // namespace atelier
