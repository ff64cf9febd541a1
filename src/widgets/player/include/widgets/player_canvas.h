// atelier::PlayerCanvas: the picture area of the player. It turns a preview
// request into a running previewer, shows its frames in a RenderingWidget,
// relays the previewer's notices as its own signals and carries the player
// actions the window calls: play and pause, seeks, frame steps, volume, the
// stitching-offset calibration and reset, and the Seekline mode in which
// the user draws a box round a subject to track.
//
// GUI thread only; the previewer's notices arrive through queued
// connections, the calibration runs on a thread of its own.
#pragma once

#include <QPoint>
#include <QRect>
#include <QRectF>
#include <QWidget>
#include <cstdint>
#include <memory>

#include "models/preview_file_path.h"
#include "models/timeline/camera_transform.h"
#include "models/timeline/key_frame.h"

class QPushButton;

namespace atelier {

class PreviewerBase;
class ProjectPreviewer;
class ProjectRenderDelegate;
class ProjectSource;
class RenderDelegateBase;
class RenderingWidget;

class PlayerCanvas : public QWidget {
  Q_OBJECT

 public:
  explicit PlayerCanvas(QWidget* parent = nullptr);
  ~PlayerCanvas() override;

  // Opens a preview; an empty name logs and changes nothing.
  void SetPreviewPath(const PreviewFilePath& path, bool isVideo);
  virtual bool isPlaying();
  Q_INVOKABLE qlonglong getCurrentTimeInMs();
  void PauseIfPlaying();
  void PlayIfPaused();
  // While held (a page covers the window), a video that finishes preparing
  // waits paused at its start; the release starts it then.
  void holdStartOfPlayback(bool held);
  // While an export runs: a paused video preview lets its player go (its
  // decoders and frames) and keeps its picture; the resume prepares it again
  // at the same frame, paused (previewRestored). Playing, seeking or
  // stepping a held preview resumes it first. A paused preview still seeking
  // lets its player go once the seek has ended (unless it plays by then).
  void holdPausedPreview();
  void resumeHeldPreview();
  bool previewHeld() const;
  // Frame steps, scaled by the play rate at the current time; only with a
  // project; a playing player pauses first.
  void stepBackward(int count);
  void stepForward(int count);
  void setVolume(double volume);
  double rememberedVolume() const { return volume_; }
  void takeSnapshot(const QString& path);
  void onKeyframesChanged();
  std::shared_ptr<ProjectRenderDelegate> projectRenderDelegate() const;
  // The auto-framing delegate while an auto-framed clip is previewed; else empty.
  std::shared_ptr<RenderDelegateBase> farsightRenderDelegate() const;
  CameraTransform currentCameraTransform() const;
  void clearPreview();
  void setViewInteractive(bool interactive);
  void placeCancelTrackButton();
  void setRenderSize(int w, int h);
  virtual void rebuildPreviewer();
  virtual void preparePreviewer();
  int64_t playedDurationMs() const;

  RenderingWidget* renderingWidget() const { return rendering_; }
  QPushButton* cancelTrackButton() const { return cancel_track_; }
  std::shared_ptr<PreviewerBase> previewer() const { return previewer_; }
  std::shared_ptr<ProjectSource> projectSource() const { return source_; }
  bool seeklineMode() const { return seekline_mode_; }
  bool tracking() const { return tracking_; }
  QRect boxRect() const { return box_rect_; }

 signals:
  void playerStatusChanged(bool isPlaying);
  void playerPlayCompleted();
  void playerSeekCompleted();
  void playerErrorOccured(int code);
  void playerPrepareStarted();
  void playerPrepareFinished(int64_t durationMs, bool isPlaying);
  void playerPrepareErrorOccured(int error_code);
  void playerPreviewerRecreated();
  void cameraTransformChanged(atelier::CameraTransform keyframe, quint64 revision);
  // A new hand on the preview's view (RenderingWidget::viewGestureStarted).
  void viewGestureStarted();
  void previewPrepared();
  void previewRestored();
  void timeCodeChanged();
  void audioChanged(bool hasAudio);
  void removeCurrent();
  void startSeeklineRoi(QRectF roi);
  void addSeeklineArea(qlonglong startTime);
  void startSeekline();
  void endSeekline();
  void exitSeekline();
  void cancelSeekline();
  void seeklineChangedAspectRation(int type);
  // The calibration's result was stored (for the file it was made for).
  void offsetCalibrated(QString path, QString offset);

 public slots:
  void OnPlayClicked();
  void OnVolumeLevelUp();
  void OnVolumeLevelDown();
  void OnVolumeMute();
  virtual void OnSeekPlayer(int64_t posInMs);
  void OnPanoModeChanged(atelier::KeyFrame::PanoViewMode mode);
  void OnPreviewModeEnabled(bool enable);
  void OnVolumeChanged(int vol);
  void OnPreviewerModeChanged();
  void OnPlayerPrepareFinished();
  void OnPlayerSeekFinished();
  void OnPlayerPlayCompleted();
  void OnPlayerPrepareFailed(int code);
  void OnTrimStartChanged(int64_t time);
  void OnPlayLoopBack();
  void OnOffsetCalibration(bool rebuild);
  void OnOffsetReset();
  void OnSeeklineBtnClicked();
  void OnEnterSeekline();
  void OnExitSeekline();
  void OnUpdateSeeklineRect(QRectF roi);
  void OnSeeklineFinished(int code);
  // The toast that tracking stopped at the time the tracker gave up.
  void OnSeeklineGaveUp(qint64 timeMs, qint64 keptFromMs, qint64 keptToMs);
  void OnInitSeeklineFinisned(int code);
  void onLensCombinationChanged();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void fitCancelTrackButton();
  // Seekline's "draw the target" hint, over the middle of the picture.
  void showDrawHint();
  void applyPlayRateTrack();
  void stepFrames(int count, bool forward);
  std::shared_ptr<ProjectPreviewer> projectPreviewer() const;
  // Stores a calibration's result for the file it was made for.
  void onOptimizationFinished(const QString& path, const QString& offset);
  // The offset was changed by hand: the window's title and modified flag,
  // the renderer's offset update.
  void offsetChanged(bool updateRenderer);
  void seekToClipStart(bool direct);
  void trackSeekline(int event, bool withDuration);

  QPushButton* cancel_track_ = nullptr;
  QWidget* container_ = nullptr;
  RenderingWidget* rendering_ = nullptr;
  std::shared_ptr<ProjectSource> source_;
  std::shared_ptr<PreviewerBase> previewer_;
  bool is_video_ = true;
  // The user paused since playback last started: an end of the clip that
  // arrives afterwards (queued from the player's thread) does not loop.
  bool pause_requested_ = false;
  bool start_held_ = false;
  bool start_pending_ = false;  // a video prepared while the start was held
  // An export began while the paused preview was still seeking: it lets its
  // player go when the seek ends.
  bool hold_after_seek_ = false;
  bool seekline_mode_ = false;
  bool dragging_ = false;
  bool tracking_ = false;
  QPoint press_point_, release_point_;
  double volume_ = 0.5;
  int saved_aspect_ratio_ = 3;
  double box_x_ = 0.0, box_y_ = 0.0, box_w_ = 0.0, box_h_ = 0.0;
  QRect box_rect_{0, 0, -1, -1};
};

}  // namespace atelier
