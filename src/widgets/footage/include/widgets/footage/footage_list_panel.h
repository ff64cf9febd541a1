// atelier::FootageListPanel: the footage panel on the left of the main
// window. It shows the imported footage as a tree list or a thumbnail grid
// (an import placeholder while the library is empty), with a header row
// (title, import and favourite buttons), a filter bar, a bottom row with the
// view-mode buttons and Delete, and a row with the Premiere tutorial button.
//
// It routes between the footage views and the program: the groups of each
// import go to both views; what the user picks in the views or in the clip
// strip becomes one preview record (previewFile); the views' export,
// property and clear requests are relayed, their removals carried out here.
// It owns the filter and the view mode and keeps the views in step, and
// carries the batch actions on the selection (favourites, automatic
// reframing, FCPX, the tutorial page). GUI thread only.
#pragma once

#include <QString>
#include <QStringList>
#include <QVector>
#include <QWidget>
#include <memory>

#include "models/preview_file_path.h"

class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QStackedWidget;

namespace atelier {

class CustomButton;
class FootageListPlaceHolder;
class FootageThumbnailContainer;
class FootageTreeWidget;
class SeeklineTransparentOverlay;
class SourceGroup;

class FootageListPanel : public QWidget {
  Q_OBJECT

 public:
  // FootageFilter values (role 257 of the filter entries).
  enum FootageFilter { All = 0, Videos = 1, Photos = 2, Favourites = 3 };

  explicit FootageListPanel(QWidget* parent = nullptr);

  void addSourceGroups(const QVector<std::shared_ptr<SourceGroup>>& groups);
  void removeFootages(const QStringList& paths);
  QStringList selectedFiles() const;
  void selectAll();
  void setEditingEnabled(bool enabled);
  bool containsFile(const QString& path) const;
  void focusFootageList();
  void removeCurrentFootage();
  void clearSelection();

  FootageTreeWidget* treeList() const { return treeList_; }
  FootageListPlaceHolder* placeHolder() const { return placeHolder_; }
  FootageThumbnailContainer* thumbnailGrid() const { return thumbnailGrid_; }
  QStackedWidget* viewStack() const { return viewStack_; }
  QListWidget* filterList() const { return filterList_; }
  QWidget* filterSection() const { return filterSection_; }
  QPushButton* thumbnailModeButton() const { return thumbnailModeButton_; }
  QPushButton* listModeButton() const { return listModeButton_; }
  QPushButton* premiereButton() const { return premiereButton_; }
  CustomButton* deleteButton() const { return deleteButton_; }
  CustomButton* importButton() const { return importButton_; }
  CustomButton* favouriteButton() const { return favouriteButton_; }
  const PreviewFilePath& previewRecord() const { return previewRecord_; }
  SeeklineTransparentOverlay* seeklineOverlay() const { return seeklineOverlay_; }
  // The filter entry of a value.
  QListWidgetItem* filterEntry(int filter) const;

  QSize sizeHint() const override;

 signals:
  void previewFile(PreviewFilePath file_path);
  void footageListCleared();
  void startExportClicked(QString file);
  void startBatchExportClicked(QStringList files);
  void viewProperties(QString file_path);
  void importFootageClicked();
  void footageSelectionChanged();
  void openWithFCPXTriggered(QStringList source_paths);

 public slots:
  void onFootageListCleared();
  void onPreviewingFileChanged(QString file_path);
  void onPreviewingClipChanged(QString file_path, qulonglong clip_id, qulonglong start_ms, qulonglong end_ms,
                               int type);
  void onThumbnailModeClicked();
  void onListModeClicked();
  void onPrepareRemoveFootage(QStringList footage_to_remove);
  void onFootageFilterClicked(QListWidgetItem* item);
  void onSelectionChanged();
  void OnEnterSeekline();
  void OnExitSeekline();
  void onBatchScenepickTriggered(bool start_scenepick);
  void onBatchMarkFavouriteTriggered();
  void onOpenWithFCPXTriggered(QStringList source_paths);
  void onDeleteFootageClicked();
  void onPremiereTutorialClicked();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  void switchViewMode(bool gridMode);
  void updateViewModeButtons(bool gridMode);
  void setViewModeButtonsVisible(bool visible, bool resetIcons);
  // Runs the tree list's removal, then the grid's when it went ahead.
  bool removeFromViews(const QStringList& paths);
  void recordPreview(const QString& path);
  void showToast(const QString& text);

  FootageTreeWidget* treeList_ = nullptr;
  FootageListPlaceHolder* placeHolder_ = nullptr;
  FootageThumbnailContainer* thumbnailGrid_ = nullptr;
  QLabel* titleLabel_ = nullptr;
  QPushButton* thumbnailModeButton_ = nullptr;
  QPushButton* listModeButton_ = nullptr;
  QPushButton* premiereButton_ = nullptr;
  CustomButton* deleteButton_ = nullptr;
  CustomButton* importButton_ = nullptr;
  CustomButton* favouriteButton_ = nullptr;
  QWidget* tailSection_ = nullptr;
  QWidget* filterSection_ = nullptr;
  QWidget* headerSection_ = nullptr;
  QWidget* pluginSection_ = nullptr;
  QListWidget* filterList_ = nullptr;
  QStackedWidget* viewStack_ = nullptr;
  PreviewFilePath previewRecord_;
  SeeklineTransparentOverlay* seeklineOverlay_ = nullptr;
};

}  // namespace atelier
