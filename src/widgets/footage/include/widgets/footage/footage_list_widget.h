// atelier::FootageTreeWidget: the list mode of the footage panel, one flat
// row per footage group (icon and file name, and for videos that support
// automatic reframing the list-side auto-framing button in a second column).
// Rows keep the footage path under role 257 and their icon path under 258.
//
// It also keeps the footage bookkeeping of removal: removing footage ends
// its analysis state, drops its source group, cached stabiliser and cached
// thumbnails and, when the previewed footage goes, picks the footage to
// preview next (or clears everything when nothing remains). GUI thread only.
#pragma once

#include <QColor>
#include <QHash>
#include <QIcon>
#include <QModelIndex>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QTreeWidget>
#include <QVector>
#include <memory>
#include <utility>

#include "widgets/footage/footage_menu_actions.h"

namespace atelier {

class SourceGroup;

class FootageTreeWidget : public QTreeWidget, public FootageMenuActions {
  Q_OBJECT

 public:
  static constexpr int kRowType = QTreeWidgetItem::UserType + 1;  // 1001
  static constexpr int kPathRole = Qt::UserRole + 1;              // 257
  static constexpr int kIconRole = Qt::UserRole + 2;              // 258

  explicit FootageTreeWidget(QWidget* parent = nullptr);

  void addSourceGroups(const QVector<std::shared_ptr<SourceGroup>>& groups);
  // False when the user declined (nothing removed).
  bool removeFootages(const QStringList& paths);
  bool containsFile(const QString& path) const;
  void highlightPreviewingFile(const QString& path);
  QStringList selectedFiles() const;
  void selectAllFootage();
  void selectFiles(const QStringList& paths);
  void focusFirstSelected();
  void removeCurrentFootage();
  // 0 all, 1 videos, 2 photos, 3 favourites; other values change nothing.
  void applyFilter(int filter);
  // The icon resource of a group's row (empty for none).
  static QString rowIcon(const std::shared_ptr<SourceGroup>& group);
  // Fills the context menu for a right-click at pos (viewport coordinates),
  // without running it; false when no menu opens there.
  bool buildContextMenu(const QPoint& pos);
  int entryCount() const { return entries_.size(); }

 signals:
  void clearAllTriggered();
  void prepareRemoveFootage(QStringList selected_footage);
  void filePropertyTriggered(QString file_path);
  void singleExportTriggered(QString file);
  void batchExportTriggered(QStringList files);
  void previewingFileChanged(QString file_path);
  void prepareClearFootage();
  void hoverIndexChanged(QModelIndex item);
  void invalidFilesOpened(QStringList invalid_files);
  void focusIn();
  void focusOut();
  void batchScenepickTriggered(bool start_scenepick);
  void batchMarkFavouriteTriggered();
  void openWithFCPXTriggered(QStringList source_paths);

 public slots:
  void OnItemDoubleClicked(QTreeWidgetItem* item);
  bool OnClearFootage();
  void onBatchScenepickTriggered();
  void OnRemoveFootageTriggered();
  void OnFilePropertyTriggered();
  void OnRevelInShellTriggered();
  void OnSingleExportTriggered();
  void OnBatchExportTriggered();
  void onOpenWithFCPXTriggered();

 protected:
  bool event(QEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  using Entry = std::pair<QString, std::shared_ptr<SourceGroup>>;

  int entryIndex(const QString& path) const;
  std::shared_ptr<SourceGroup> entryGroup(const QString& path) const;
  QTreeWidgetItem* rowOf(const QString& path) const;
  void removeFootageItem(const QString& path, const std::shared_ptr<SourceGroup>& group);
  // Erases the entry, drops its group from the registry and its row.
  void removeEntry(const QString& path);
  bool rowHiddenByFilter(const std::shared_ptr<SourceGroup>& group, int filter) const;
  // Each row's name, with its folder where two rows share a file name.
  void showNames();
  // One icon for each file name, shared by every row that shows it (an icon
  // of its own per row would load and keep its picture once a row).
  const QIcon& iconNamed(const QString& name);

  QPoint lastMenuPos_;
  QVector<Entry> entries_;
  QVector<int> removedRows_;
  QHash<QString, QIcon> icons_;
  QColor highlightColour_{255, 210, 0};
  QColor plainColour_{255, 255, 255};
};

}  // namespace atelier
