// atelier::PlayerWidget: the whole player area of the main window: the mode
// switcher, the canvas with a placeholder picture behind it, the strip of
// auto-framed clips or group photos, and the toolbar, wired to each other,
// with one entry point per player event for the window. Its
// atelier::PlayerResizer keeps the picture at the aspect ratio of what is
// previewed, centred in the canvas. GUI thread only.
#pragma once

#include <QObject>
#include <QPixmap>
#include <QSize>
#include <QWidget>
#include <cstdint>
#include <utility>

#include "models/preview_file_path.h"

class QLabel;
class QStackedLayout;
class QToolButton;

namespace atelier {

class ClipThumbnailContainer;
class PlayerCanvas;
class PlayerSwitcher;
class PlayerToolBar;

class PlayerResizer : public QObject {
  Q_OBJECT

 public:
  explicit PlayerResizer(QObject* parent = nullptr) : QObject(parent) {}

  void setWatchedWidget(PlayerCanvas* canvas) { canvas_ = canvas; }
  void setAspectRatioType(int type, QSize size);
  void setRatio(std::pair<int, int> ratio, QSize size);
  std::pair<int, int> ratio() const { return ratio_; }
  // Fits the picture into (W, H) at the ratio: whole height when it fits,
  // else whole width; sizes rounded down to even numbers.
  void fit(QSize size);

  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  PlayerCanvas* canvas_ = nullptr;
  std::pair<int, int> ratio_{0, 0};
};

class PlayerWidget : public QWidget {
  Q_OBJECT

 public:
  explicit PlayerWidget(QWidget* parent = nullptr);

  void updateControls(bool enabled, const PreviewFilePath& path);
  void applyRatio(std::pair<int, int> ratio);
  void showPicture(const QPixmap& picture);
  // The width:height the picture of a request is shown at.
  std::pair<int, int> previewAspectRatio(const PreviewFilePath& path) const;

  PlayerCanvas* canvas() const { return canvas_; }
  PlayerToolBar* toolBar() const { return tool_bar_; }
  PlayerSwitcher* switcher() const { return switcher_; }
  PlayerResizer* resizer() const { return resizer_; }
  ClipThumbnailContainer* clipStrip() const { return clip_strip_; }
  QWidget* clipArea() const { return clip_area_; }
  QLabel* placeholder() const { return placeholder_; }
  QStackedLayout* stack() const { return stack_; }

 signals:
  void timeCodeChanged(int64_t CurrentTimeMs, bool is_playing);
  void fullScreenMode();
  void previewerModeChanged();
  void playerStatusChanged(bool playing);
  void previewingClipChanged(QString source_path, qulonglong clip_id, qulonglong start_ms, qulonglong end_ms,
                             int type);
  void clipSelectionChanged();

 public slots:
  void OnPreviewFile(const PreviewFilePath& preview_path);
  void OnUpdateTimeCode();
  void OnVolumeUp();
  void OnVolumeDown();
  void OnVolumeMute();
  void OnFootageCleared();
  void OnFovChanged(float fov);
  void OnDistanceChanged(float dist);
  void onPreviewerModeChanged();
  void OnAspectRatioChanged(int ratioType);
  void OnProjectionTypeChanged();
  void OnFarsightFinished(const QString& source_path);
  void onClearClipSelection();
  void OnExitSeekline();
  void OnEnterSeekline();
  void OnSeeklineChangedAspectRation(int ratioType);

 private:
  bool loadClipStrip(const PreviewFilePath& path);
  int64_t currentPlayedDurationMs() const;

  PlayerSwitcher* switcher_ = nullptr;
  PlayerToolBar* tool_bar_ = nullptr;
  PlayerCanvas* canvas_ = nullptr;
  QLabel* placeholder_ = nullptr;
  QStackedLayout* stack_ = nullptr;
  PlayerResizer* resizer_ = nullptr;
  QWidget* clip_area_ = nullptr;
  ClipThumbnailContainer* clip_strip_ = nullptr;
  QToolButton* fold_ = nullptr;
};

}  // namespace atelier
