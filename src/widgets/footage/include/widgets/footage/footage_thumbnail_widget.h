// One tile of the footage panel's thumbnail grid.
//
// atelier::FootageThumbnail: the picture part: the footage's image, a kind
// badge, the favourite mark and, for videos that support automatic
// reframing, the footage's grid-side auto-framing entry button.
//
// atelier::FootageThumbnailWidget: the tile: picture, file name, and for
// videos the duration. Its one-pixel frame shows selection and hover, the
// previewed footage's texts are yellow, and its context menu's choices become
// signals that the grid relays to the panel. GUI thread only.
#pragma once

#include <QImage>
#include <QSize>
#include <QString>
#include <QWidget>
#include <cstdint>

#include "widgets/footage/footage_menu_actions.h"

class QLabel;
class QPlainTextEdit;

namespace atelier {

// What the grid hands to a new tile.
struct FootageThumbnailInfo {
  bool favourite = false;
  int32_t fileState = 3;   // 3 the path is an existing file, 2 it is not
  int32_t badgeCode = 17;  // 17: no badge
  int64_t durationMs = 0;  // videos
};

// What a tile hands to its picture.
struct FootageThumbnailStyle {
  int32_t badgeCode = 17;
  bool favourite = false;
  bool video = false;
};

class FootageThumbnail : public QWidget {
  Q_OBJECT

 public:
  FootageThumbnail(const QString& path, const FootageThumbnailStyle& style, QWidget* parent = nullptr);

  void setImage(const QImage& image);
  const QImage& image() const { return image_; }
  void setFavourite(bool favourite);
  // The badge picture of a code; codes without one leave the label empty.
  void setBadge(int badgeCode);
  static QString badgeIcon(int badgeCode);
  QLabel* favouriteLabel() const { return favouriteLabel_; }
  QLabel* badgeLabel() const { return badgeLabel_; }
  QWidget* entryButton() const { return entryButton_; }

  QSize sizeHint() const override { return size_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QSize size_;
  QImage image_;
  QLabel* favouriteLabel_ = nullptr;
  QLabel* badgeLabel_ = nullptr;
  QWidget* entryButton_ = nullptr;
};

class FootageThumbnailWidget : public QWidget, public FootageMenuActions {
  Q_OBJECT

 public:
  FootageThumbnailWidget(const QString& path, const FootageThumbnailInfo& info, QWidget* parent = nullptr);

  // "mm:ss", or "hh:mm:ss" from an hour on; seconds rounded up.
  static QString durationText(int64_t durationMs);

  const QString& filePath() const { return path_; }
  void setThumbnailImage(const QImage& image);
  void setPreviewing(bool previewing);
  bool isPreviewing() const { return previewing_; }
  void setSelected(bool selected) { selected_ = selected; }
  bool isSelected() const { return selected_; }
  void setFavourite(bool favourite);
  // The name under the picture (the file name unless the list tells two
  // files of one name apart by their folders).
  void setShownName(const QString& name);
  const QString& shownName() const { return name_; }
  bool isFavourite() const { return favourite_; }
  bool isVideo() const { return video_; }
  bool isHovered() const { return hovered_; }
  int fileState() const { return fileState_; }
  FootageThumbnail* thumbnail() const { return thumbnail_; }
  QPlainTextEdit* nameBox() const { return nameBox_; }
  QLabel* durationLabel() const { return durationLabel_; }
  // Fills the context menu as a right-click does, without running it.
  void buildContextMenu();

  QSize sizeHint() const override;

 signals:
  void clearAllTriggered();
  void filePropertyTriggered(QString file_path);
  void singleExportTriggered(QString file);
  void batchExportTriggered();
  void removeFootageTriggered(QStringList file_paths);
  void preparePreviewFile(QString file_path);
  void batchScenepickTriggered(bool start_scenepick);
  void batchMarkFavouriteTriggered();
  void openWithFCPXTriggered();

 public slots:
  void onRemoveFootageTriggered();
  void onBatchScenepickTriggered();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void enterEvent(QEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // The file name in the name box, laid out for the box's width.
  void showName();

  QWidget* container_;
  FootageThumbnail* thumbnail_ = nullptr;
  QPlainTextEdit* nameBox_ = nullptr;
  QLabel* durationLabel_ = nullptr;
  QString path_;
  QString name_;  // the name shown: the file name part of the path, or what the list gives
  int32_t fileState_ = 3;
  bool previewing_ = false;
  bool hovered_ = false;
  bool selected_ = false;
  bool video_ = false;
  bool favourite_ = false;
};

}  // namespace atelier
