// atelier::ClipThumbnailContainer: the strip of small tiles under the player.
// For a video analysed by automatic reframing it shows one tile per
// auto-framed clip (subject icon and duration); for a photo group one tile per
// member file. Left of the tiles sit a round preview of the whole source and
// a "Select All" box. A double click previews a tile (or, on the circle, the
// whole source) through previewingClipChanged; single clicks check tiles for
// export, 300 ms later so that a double click does not toggle them.
//
// atelier::ClipThumbnailWidget: one tile of the strip.
//
// Tile pictures come from the thumbnail cache or, on a miss, from the
// thumbnail service. GUI thread only.
#pragma once

#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <memory>
#include <vector>

class QCheckBox;
class QHBoxLayout;
class QLabel;
class QListWidget;
class QListWidgetItem;

namespace atelier {

class CircleLabel;
class CustomButton;
struct DetectedObject;

class ClipThumbnailWidget : public QWidget {
  Q_OBJECT

 public:
  // 1 clip tile, 0 member-file tile.
  enum Kind { MemberFile = 0, Clip = 1 };

  ClipThumbnailWidget(const QString& sourcePath, std::shared_ptr<DetectedObject> clip, QWidget* parent = nullptr);
  explicit ClipThumbnailWidget(const QString& path, QWidget* parent = nullptr);

  // "mm:ss" of whole seconds (rounded down); under a second reads 00:01.
  static QString durationText(int64_t ms);

  // A picture without width or height is ignored.
  void setImage(const QImage& image);
  const QImage& image() const { return image_; }
  bool isChecked() const { return checked_; }
  void setChecked(bool checked);
  bool isPreviewing() const { return previewing_; }
  void setPreviewing(bool previewing);
  bool isHovered() const { return hovered_; }
  std::shared_ptr<DetectedObject> clip() const { return clip_; }
  const QString& sourcePath() const { return sourcePath_; }
  int tileKind() const { return tileKind_; }
  QLabel* durationLabel() const { return durationLabel_; }
  QLabel* subjectIconLabel() const { return subjectIconLabel_; }
  // The subject icon of a class name ("person", "dog", "car", "building");
  // empty for any other.
  static QString subjectIcon(const std::string& className);

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override { return width; }
  QSize sizeHint() const override { return tileSize_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  QLabel* durationLabel_ = nullptr;
  QLabel* subjectIconLabel_ = nullptr;
  QSize tileSize_{60, 60};
  QImage image_;
  std::shared_ptr<DetectedObject> clip_;
  QString sourcePath_;
  bool checked_ = false;
  bool previewing_ = false;
  bool hovered_ = false;
  int tileKind_ = MemberFile;
};

class ClipThumbnailContainer : public QWidget {
  Q_OBJECT

 public:
  explicit ClipThumbnailContainer(QWidget* parent = nullptr);
  ~ClipThumbnailContainer() override;

  // Fill the strip (every earlier tile goes); an empty list changes nothing.
  void setClips(const QString& sourcePath, const std::vector<std::shared_ptr<DetectedObject>>& clips);
  void setFiles(const QString& sourcePath, const QStringList& files);
  // The clips of the path's analysis task, with the preview circle shown; an
  // E line when the path has no task.
  void loadClipData(const QString& sourcePath);
  void setPreviewVisible(bool visible);
  // Unchecks every tile and, quietly, the Select All box.
  void clearClipSelection();
  // The checked clip tiles' clips and the checked member-file tiles' paths,
  // in tile order.
  std::vector<std::shared_ptr<DetectedObject>> selectedClips() const;
  QStringList selectedFiles() const;

  const QString& sourcePath() const { return sourcePath_; }
  QListWidget* tileList() const { return tileList_; }
  CircleLabel* previewCircle() const { return previewCircle_; }
  QCheckBox* selectAllBox() const { return selectAllBox_; }
  CustomButton* previousButton() const { return previousButton_; }
  CustomButton* nextButton() const { return nextButton_; }
  int tileCount() const;
  ClipThumbnailWidget* tile(int row) const;

  QSize sizeHint() const override { return QSize(700, 70); }

 signals:
  void previewingClipChanged(QString source_path, qulonglong clip_id, qulonglong start_ms, qulonglong end_ms,
                             int type);
  void clipSelectionChanged();

 public slots:
  void onThumbnailImageReady(QString source_path, int clip_id, QObject* owner, int width, int height,
                             qlonglong timeStamps);
  void onThumbnailImageReady(QString source_path, int clip_id, QObject* owner, int width, int height);
  void onClipThumbnailClicked(QListWidgetItem* item);
  void onClipThumbnailDoubleClicked(QListWidgetItem* item);
  void onSelectAllThumbnails(bool checked);
  void onItemClickedTimeout();
  void onPreviewThumbnailDoubleClicked();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void removeTiles();
  bool beginFill(const QString& sourcePath, int kind);
  void addTile(ClipThumbnailWidget* tile);
  void fetchImage(ClipThumbnailWidget* tile);
  bool holdsItem(const QListWidgetItem* item) const;
  ClipThumbnailWidget* tileOf(QListWidgetItem* item) const;
  void setSelectAllQuietly(bool checked);

  QString sourcePath_;
  QListWidget* tileList_ = nullptr;
  QHBoxLayout* stripLayout_ = nullptr;
  CircleLabel* previewCircle_ = nullptr;
  CustomButton* previousButton_ = nullptr;
  CustomButton* nextButton_ = nullptr;
  QCheckBox* selectAllBox_ = nullptr;
  QListWidgetItem* pendingItem_ = nullptr;
  bool doubleClickPending_ = false;
};

}  // namespace atelier
