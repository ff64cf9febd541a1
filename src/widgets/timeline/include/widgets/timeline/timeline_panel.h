// atelier::TimelinePanel: the bottom panel of the main window: a header of
// tool buttons (key frames, Seekline, speed ramps and motion blur, trims,
// absorb, zoom) over a splitter with the key-frame settings dock and the
// timeline host widget. The main window connects its signals and calls its
// operations when the previewed file or the previewer mode changes.
//
// atelier::TrimControls: the four trim buttons. atelier::PlayRateControls:
// the speed-ramp button, the speed selector and the motion-blur button.
// atelier::TimelineZoomer: the zoom slider between its two buttons.
#pragma once

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QSlider>
#include <QString>
#include <QWidget>
#include <cstdint>

#include "models/timeline/key_frame.h"
#include "models/preview_file_path.h"
#include "project/rendering/observation.h"

class QFrame;
class QHBoxLayout;
class QSplitter;

namespace play_rate {
class AdjustPlayRateSession;
}

namespace atelier {

class CorvaMetaData;
class CustomButton;
class KeyFrameSettingsDock;
class PlayRateComboBox;
class SeeklineTransparentOverlay;
class TimelineQuickWidget;

class TrimControls : public QObject {
  Q_OBJECT

 public:
  explicit TrimControls(QWidget* panel);
  // In header order: trim_left, trim_begin, trim_end, trim_right.
  void addTo(QHBoxLayout* layout) const;
  void setEnabled(bool enabled);

  CustomButton* trimLeft;
  CustomButton* trimBegin;
  CustomButton* trimRight;
  CustomButton* trimEnd;

 signals:
  void seekToTrimBegin();
  void seekToTrimEnd();
  void trimLeftClicked();
  void trimRightClicked();
};

class PlayRateControls : public QObject, public Observer {
  Q_OBJECT

 public:
  PlayRateControls(QWidget* panel, QHBoxLayout* header);
  ~PlayRateControls() override;
  void setup(const CorvaMetaData& metadata, play_rate::AdjustPlayRateSession* session);
  void update(const std::string& event, int64_t index) override;
  // The session observed; null once the timeline has replaced (and freed) it.
  play_rate::AdjustPlayRateSession* session() const;

  PlayRateComboBox* speedSelector;
  CustomButton* speedRampButton;
  CustomButton* motionBlurButton;

 signals:
  void startAdjustPlayRate();
  void motionBlurChanged(bool on);
  void currentPlayRateChanged(double rate);

 private:
  void forget();
  // The timeline owns the session and frees it when the next file is bound,
  // before this learns of the change: the guard drops it then.
  QPointer<play_rate::AdjustPlayRateSession> session_;
  bool observes_track_ = false;
};

class TimelineZoomer : public QWidget {
  Q_OBJECT

 public:
  explicit TimelineZoomer(QWidget* parent = nullptr);
  QSlider* slider() const { return slider_; }
  int value() const { return slider_->value(); }
  void setValue(int value) { slider_->setValue(value); }

 signals:
  void sliderChanged(int value);

 public slots:
  void onZoomOutClicked();
  void onZoomInClicked();

 private:
  QSlider* slider_;
};

class TimelinePanel : public QWidget {
  Q_OBJECT

 public:
  explicit TimelinePanel(QWidget* parent = nullptr);

  void loadClip(const PreviewFilePath& preview);
  void setActive(bool active, const PreviewFilePath& preview);
  void reset();
  void updateForPreviewerMode();
  void clearKeyFrameSelection();
  void setThumbnailBackground(bool on);
  void applyPreviewerMode(int mode);
  void resetForNoFile();

  TimelineQuickWidget* host() const { return host_; }
  TimelineZoomer* zoomer() const { return zoomer_; }
  KeyFrameSettingsDock* dock() const { return dock_; }
  QWidget* settingsContainer() const { return settings_container_; }
  TrimControls& trimControls() { return trim_controls_; }
  PlayRateControls& playRateControls() { return play_rate_controls_; }

 signals:
  void keyframeModelChanged();
  void playerShouldSeek(int64_t current);
  void panoModeChanged(KeyFrame::PanoViewMode mode);
  void trimStartChanged(double seconds);
  void showMoveKeyFrameErrorMessageBox();
  void seekToTrimBegin();
  void seekToTrimEnd();
  void trimLeftClicked();
  void trimRightClicked();
  void deleteKeyframeClicked();
  void enterSeekline();
  void switchThumbnailBackground(bool on);
  void clearImageSource();
  void AddKeyframeBtnClicked();

 public slots:
  void OnKeyframeSelected(QSet<QString> name, int64_t timeMs);
  void OnActiveFileChanged();
  void OnScaleTimeline(int angleDelta);
  void OnTrimStartChanged();
  void OnTrimEndChanged();
  void OnEnterSeekline();
  void OnExitSeekline();
  void OnAbsorbButtonClicked();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void clearDock();

  QWidget* header_;
  QWidget* settings_container_;
  TimelineZoomer* zoomer_;
  TimelineQuickWidget* host_;
  KeyFrameSettingsDock* dock_;
  QSplitter* splitter_;
  CustomButton* add_key_frame_button_;
  CustomButton* delete_key_frame_button_;
  TrimControls trim_controls_;
  PlayRateControls play_rate_controls_;
  CustomButton* seekline_button_;
  CustomButton* absorb_button_;
  bool thumbnails_on_ = true;
  SeeklineTransparentOverlay* seekline_overlay_ = nullptr;
};

}  // namespace atelier
