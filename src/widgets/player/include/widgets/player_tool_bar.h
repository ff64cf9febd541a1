// atelier::PlayerToolBar: the strip under the picture: projection and
// aspect-ratio choosers, the bullet-time field-of-view and distance editors,
// the play button with the time code, the Clearix switch, snapshot, volume
// (with its popup, atelier::VolumeControl) and full screen. It turns clicks
// into signals, reflects the player's state and decides which controls a
// file offers. GUI thread only.
#pragma once

#include <QWidget>
#include <cstdint>

#include "models/preview_file_path.h"
#include "models/timeline/key_frame.h"

class QDoubleSpinBox;
class QLabel;
class QSlider;

namespace atelier {

class AutoHideMenu;
class CorvaMetaData;
class CustomButton;
class CustomComboBox;
class NewFeatureButton;
class VolumeButton;

class VolumeControl : public QWidget {
  Q_OBJECT

 public:
  explicit VolumeControl(QWidget* parent = nullptr);

  // Sets the slider (which reports adjustVolume) and the label.
  void setVolume(int volume);
  void stepUp();
  void stepDown();
  int value() const;
  QSlider* slider() const { return slider_; }
  QString labelText() const;

 signals:
  void adjustVolume(int vol);

 private:
  QLabel* label_ = nullptr;
  QSlider* slider_ = nullptr;
};

class PlayerToolBar : public QWidget {
  Q_OBJECT

 public:
  explicit PlayerToolBar(QWidget* parent = nullptr);

  void updateForFile(bool enabled, const PreviewFilePath& path);
  void setPhotoMode(bool photo);
  void setFullScreenIcon(bool fullScreen);
  void setMuteIcon(bool muted);
  // 0 mutes, 1 a step up, anything else a step down.
  void stepVolume(int step);
  int volumeLevel() const;
  void clickPlay();
  void updateAspectRatioItems(const std::shared_ptr<CorvaMetaData>& metadata);

  // The aspect-ratio item of a type and the type of an item.
  static int aspectIndexOfType(int type);
  static int aspectTypeOfIndex(int index);
  // "HH:mm:ss" of whole seconds (wrapping after a day).
  static QString timeText(int64_t ms);

  CustomButton* playButton() const { return play_; }
  QLabel* timeLabel() const { return time_; }
  VolumeControl* volumeControl() const { return volume_control_; }
  VolumeButton* volumeButton() const { return volume_; }
  CustomComboBox* projectionSwitch() const { return projection_; }
  CustomComboBox* aspectRatioSwitch() const { return aspect_; }
  QDoubleSpinBox* fovEditor() const { return fov_editor_; }
  QDoubleSpinBox* distanceEditor() const { return distance_editor_; }
  AutoHideMenu* volumePopup() const { return volume_menu_; }

 signals:
  void playClicked();
  void takeSnapshotClicked();
  void volumeChanged(int vol);
  void fullScreenMode();
  void aspectRatioChanged(int ratioType);
  void projectionModeChanged(atelier::KeyFrame::PanoViewMode mode);
  void fovChanged(float fov);
  void distanceChanged(float dist);
  void aiRawToggled(bool checked);

 public slots:
  void onPlayerStatusChanged(bool isPlaying);
  void onPlayerPrepared(int64_t durationMs, bool isPlaying);
  void onPlayerSeekCompleted() {}
  void onPlayerPreviewerRecreated();
  void onSetTimeCode(int64_t currentMs, int64_t durationMs);
  void onResetStates();
  void onPreviewerModeChanged();
  void OnAudioChanged(bool hasAudio);
  void onSelectedProjectionModeChanged(int index);
  void onSelectedAspectRatioChanged(int index);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Whether the projection switch is offered for a request.
  bool offersProjection(const std::shared_ptr<CorvaMetaData>& metadata, const PreviewFilePath& path) const;
  QWidget* seeklineButton() const;

  CustomComboBox* projection_ = nullptr;
  CustomComboBox* aspect_ = nullptr;
  QLabel* fov_label_ = nullptr;
  QDoubleSpinBox* fov_editor_ = nullptr;
  QLabel* distance_label_ = nullptr;
  QDoubleSpinBox* distance_editor_ = nullptr;
  CustomButton* play_ = nullptr;
  QLabel* time_ = nullptr;
  NewFeatureButton* clearix_ = nullptr;
  CustomButton* snapshot_ = nullptr;
  VolumeButton* volume_ = nullptr;
  CustomButton* full_screen_ = nullptr;
  AutoHideMenu* volume_menu_ = nullptr;
  VolumeControl* volume_control_ = nullptr;
  int64_t duration_ms_ = 0;
  int selected_aspect_type_ = 7;
};

}  // namespace atelier
