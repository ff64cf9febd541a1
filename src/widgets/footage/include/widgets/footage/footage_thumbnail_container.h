// atelier::FootageThumbnailContainer: the thumbnail mode of the footage panel,
// a list in icon mode with one tile (FootageThumbnailWidget) per footage
// group; each item keeps the footage path under role 257. The panel adds,
// selects, marks, filters and removes footage here; the tiles' menu choices
// come out as the grid's signals. Pictures come from the thumbnail cache or
// the thumbnail service. GUI thread only.
#pragma once

#include <QListWidget>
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
  FootageThumbnailWidget* thumbnailWidget(const QString& path) const;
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
  void contextMenuEvent(QContextMenuEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;

 private:
  FootageThumbnailWidget* createTile(const std::shared_ptr<SourceGroup>& group);
  FootageThumbnailWidget* tileOf(QListWidgetItem* item) const;
  void connectTile(FootageThumbnailWidget* tile);
  void relayout();

  QMenu* refreshMenu_ = nullptr;
};

}  // namespace atelier
