// atelier::KeyFrameSettingsDock: the editor beside the timeline for the key
// frame or the transition selected there: a "Key Frame" tab (the key-frame
// pane) and a "Transitions" tab (the six transition curves); only the tab
// that fits the selection is enabled. Edits are announced (the main window
// writes them into the project), saved at once and recorded as undo steps
// through the key-frame model (the values one field gives until its edit
// finishes are one step); a turn of the player's view while one key frame is
// selected is written into that key frame when the view was made from the
// project's present key frames (the turns of one hand on the view are one
// step).
//
// Ids: a transition's id is the ids of its two key frames joined by "-".
#pragma once

#include <QString>
#include <QTabWidget>
#include <memory>
#include <string>
#include <utility>

#include "models/timeline/key_frame.h"
#include "models/timeline/transition.h"

class QListWidget;
class QListWidgetItem;

namespace atelier {

class KeyFrameModel;
class KeyFramePane;
class ProjectSettings;

struct TransitionCurve {
  const char* caption;
  const char* icon;
};

// Row = transition function type.
inline constexpr TransitionCurve kTransitionCurves[] = {
    {QT_TRANSLATE_NOOP("atelier::KeyFrameSettingsDock", "Smooth Dissolve"),
     ":/timeline/smooth_transition"},
    {QT_TRANSLATE_NOOP("atelier::KeyFrameSettingsDock", "Slip-In Fade-Out"),
     ":/timeline/qs_transition"},
    {QT_TRANSLATE_NOOP("atelier::KeyFrameSettingsDock", "Fade-In Slip-Out"),
     ":/timeline/sq_transition"},
    {QT_TRANSLATE_NOOP("atelier::KeyFrameSettingsDock", "Slip-In Slip-Out"),
     ":/timeline/qq_transition"},
    {QT_TRANSLATE_NOOP("atelier::KeyFrameSettingsDock", "Fade-In Fade-Out"),
     ":/timeline/ss_transition"},
    {QT_TRANSLATE_NOOP("atelier::KeyFrameSettingsDock", "None"), ":/timeline/none_transition"},
};

class KeyFrameSettingsDock : public QTabWidget {
  Q_OBJECT

 public:
  KeyFrameSettingsDock(KeyFrameModel* model, std::shared_ptr<ProjectSettings> settings,
                       QWidget* parent = nullptr);

  void showSelected(std::shared_ptr<ProjectSettings> settings, const std::string& id);
  void setInactive(bool value);
  void resetPanes();
  void updateTimeRanges();

  KeyFramePane* pane() const { return pane_; }
  QListWidget* transitionList() const { return transitions_; }
  // The bounds of the two time boxes for the values they show.
  std::pair<double, double> minuteRange() const;
  std::pair<double, double> secondRange() const;

 public slots:
  // revision: the project's key-frame revision the view was made from.
  void OnCameraTransformChanged(atelier::CameraTransform keyframe, quint64 revision);
  void OnMinuteChanged(int new_value);
  void OnSecondChanged(double time);
  void OnPanChanged(double value);
  void OnTiltChanged(double value);
  void OnRollChanged(double value);
  void OnFovChanged(double value);
  void OnDistanceChanged(double value);
  void OnProjectionChanged(QListWidgetItem* item);

 signals:
  void keyframeParamsChanged(KeyFrame keyframe);
  void transitionParamsChanged(Transition tran);
  void panoModeChanged(KeyFrame::PanoViewMode mode);
  void keyframeMoved(QString keyframeName, uint new_time_ms);

 protected:
  // Saves the project with the window title refreshed.
  virtual void commitChange();

 private:
  enum class ViewField { kPan, kTilt, kRoll, kFov, kDistance };

  KeyFrame currentKeyFrame() const;
  int64_t playedDuration() const;
  void loadSelection(const std::string& id);
  void onTransitionRow(int row);
  // Shows t in the two boxes and narrows their ranges to it.
  void showTime(int64_t t);
  void applyTime(KeyFrame keyFrame, int64_t t);
  void changeView(ViewField field, double value);
  // The stored key frames and the selection, before an edit of the dock.
  struct Before;
  Before before() const;
  // The edit since `before` as one undo step.
  void record(const Before& before, const QString& text, const QString& mergeKey = QString());
  // The merge key of the values of one field until its edit finishes.
  QString fieldKey(const char* field, const KeyFrame& keyFrame) const;

  KeyFramePane* pane_;
  QListWidget* transitions_ = nullptr;
  std::shared_ptr<ProjectSettings> settings_;
  KeyFrameModel* model_;
  quint64 field_session_ = 0;
};

}  // namespace atelier
