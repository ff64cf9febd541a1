// The "Key Frame" tab of the key-frame settings dock: which view preset the
// selected key frame matches, when it happens (minutes and seconds of played
// time) and its five view values, in degrees.
//
// atelier::TimeEditor: the minute box and the second box.
// atelier::EulerForm: the pan, tilt, roll, fov and distance boxes (not a
// widget; the boxes become children of the pane that lays them out).
// atelier::KeyFramePane: the preset strip, the time editor and the Euler form
// in one form; it re-emits their signals and fills them from a key frame,
// always with signals blocked, so showing never reaches the dock's slots.
#pragma once

#include <QFrame>
#include <QObject>
#include <QWidget>

#include "docks/projection_mode_dock.h"
#include "models/timeline/key_frame.h"

class QFormLayout;
class QListWidgetItem;

namespace atelier {

class CustomDoubleSpinBox;

class TimeEditor : public QFrame {
  Q_OBJECT

 public:
  TimeEditor();

  void setMinuteRange(double min, double max);
  void setMinute(double value);
  double minute() const;
  void setSecondRange(double min, double max);
  void setSecond(double value);
  double second() const;
  void setSecondStep(double step);
  void addToForm(QFormLayout* form);
  CustomDoubleSpinBox* minuteBox() const { return minute_; }
  CustomDoubleSpinBox* secondBox() const { return second_; }

 signals:
  void MinuteChanged(double value);
  void SecondChanged(double value);

 private:
  CustomDoubleSpinBox* minute_;
  CustomDoubleSpinBox* second_;
};

class EulerForm : public QObject {
  Q_OBJECT

 public:
  EulerForm();

  void setTransform(const CameraTransform& transform);
  void addToForm(QFormLayout* form);
  CustomDoubleSpinBox* pan() const { return pan_; }
  CustomDoubleSpinBox* tilt() const { return tilt_; }
  CustomDoubleSpinBox* roll() const { return roll_; }
  CustomDoubleSpinBox* fov() const { return fov_; }
  CustomDoubleSpinBox* distance() const { return distance_; }

 signals:
  void PanChanged(double value);
  void TiltChanged(double value);
  void RollChanged(double value);
  void FovChanged(double value);
  void DistanceChanged(double value);

 private:
  CustomDoubleSpinBox* roll_;
  CustomDoubleSpinBox* pan_;
  CustomDoubleSpinBox* tilt_;
  CustomDoubleSpinBox* fov_;
  CustomDoubleSpinBox* distance_;
};

class KeyFramePane : public QWidget {
  Q_OBJECT

 public:
  explicit KeyFramePane(QWidget* parent);

  void showKeyFrame(const KeyFrame& keyFrame);
  void showTransform(const KeyFrame& keyFrame) { euler_.setTransform(keyFrame.transform); }
  double minute() const { return editor_.minute(); }
  double second() const { return editor_.second(); }
  void setMinute(double value) { editor_.setMinute(value); }
  void setSecond(double value) { editor_.setSecond(value); }
  void setMinuteRange(double min, double max) { editor_.setMinuteRange(min, max); }
  void setSecondRange(double min, double max) { editor_.setSecondRange(min, max); }
  void clearProjectionSelection() { presets_.clearSelection(); }

  ProjectionModeDock& presets() { return presets_; }
  TimeEditor& timeEditor() { return editor_; }
  EulerForm& eulerForm() { return euler_; }

 signals:
  void RollChanged(double value);
  void PanChanged(double value);
  void TiltChanged(double value);
  void FovChanged(double value);
  void DistanceChanged(double value);
  void MinuteChanged(double value);
  void SecondChanged(double value);
  void ProjectionChanged(QListWidgetItem* item);
  // One of the value boxes finished an edit (Enter, or the focus left it):
  // the values it gave since are one change.
  void FieldEditFinished();

 private:
  ProjectionModeDock presets_;
  TimeEditor editor_;
  EulerForm euler_;
};

}  // namespace atelier
