#include "docks/key_frame_settings_dock.h"

#include <QIcon>
#include <QListWidget>
#include <QSignalBlocker>
#include <cmath>

#include "app/corvana_atelier.h"
#include "docks/key_frame_pane.h"
#include "docks/projection_mode_dock.h"
#include "models/analytics/event_tracker.h"
#include "models/project_settings.h"
#include "models/timeline/key_frame_track.h"
#include "models/timeline_settings.h"
#include "widgets/item_delegates.h"
#include "widgets/timeline/key_frame_model.h"

namespace atelier {
namespace {

constexpr int kSetTransitionParamEvent = 12;  // "set_transition_param"
constexpr double kPi = 3.141592653589793;

std::string idOf(const QString& name) { return name.toLocal8Bit().toStdString(); }

double degreesOf(const Angle& angle) {
  return angle.inDegrees != 0 ? angle.value : angle.value * 180 / kPi;
}

}  // namespace

struct KeyFrameSettingsDock::Before {
  const ProjectSettings* project;
  KeyFrameTrack keyFrames;
  QSet<QString> selected;
};

KeyFrameSettingsDock::Before KeyFrameSettingsDock::before() const {
  if (!settings_) return {nullptr, KeyFrameTrack(), {}};
  return {settings_.get(), settings_->timelineSettings()->recording.keyFrameTrack, model_->selectedKeyframes()};
}

void KeyFrameSettingsDock::record(const Before& before, const QString& text, const QString& mergeKey) {
  model_->recordEdit(before.project, before.keyFrames, before.selected, text, mergeKey);
}

QString KeyFrameSettingsDock::fieldKey(const char* field, const KeyFrame& keyFrame) const {
  return QStringLiteral("field:%1:%2:%3")
      .arg(QLatin1String(field), QString::fromLocal8Bit(keyFrame.id.c_str()))
      .arg(field_session_);
}

KeyFrameSettingsDock::KeyFrameSettingsDock(KeyFrameModel* model,
                                           std::shared_ptr<ProjectSettings> settings,
                                           QWidget* parent)
    : QTabWidget(parent),
      pane_(new KeyFramePane(this)),
      settings_(std::move(settings)),
      model_(model) {
  qRegisterMetaType<KeyFrame>("KeyFrame");
  qRegisterMetaType<Transition>("Transition");
  qRegisterMetaType<KeyFrame::PanoViewMode>("KeyFrame::PanoViewMode");
  initKeyFrameDockResources();
  setAttribute(Qt::WA_MacShowFocusRect, false);

  addTab(pane_, tr("Key Frame"));
  connect(pane_, &KeyFramePane::MinuteChanged, this,
          [this](double value) { OnMinuteChanged(static_cast<int>(value)); });
  connect(pane_, &KeyFramePane::SecondChanged, this, &KeyFrameSettingsDock::OnSecondChanged);
  connect(pane_, &KeyFramePane::PanChanged, this, &KeyFrameSettingsDock::OnPanChanged);
  connect(pane_, &KeyFramePane::TiltChanged, this, &KeyFrameSettingsDock::OnTiltChanged);
  connect(pane_, &KeyFramePane::RollChanged, this, &KeyFrameSettingsDock::OnRollChanged);
  connect(pane_, &KeyFramePane::FovChanged, this, &KeyFrameSettingsDock::OnFovChanged);
  connect(pane_, &KeyFramePane::DistanceChanged, this, &KeyFrameSettingsDock::OnDistanceChanged);
  connect(pane_, &KeyFramePane::ProjectionChanged, this,
          &KeyFrameSettingsDock::OnProjectionChanged);
  connect(pane_, &KeyFramePane::FieldEditFinished, this, [this] { ++field_session_; });

  delete transitions_;
  transitions_ = new QListWidget(this);
  transitions_->setMovement(QListView::Static);
  transitions_->setObjectName(QStringLiteral("transitionList"));
  transitions_->setItemDelegate(new NoFocusDelegate(this));
  int row = 0;
  for (const TransitionCurve& curve : kTransitionCurves) {
    auto* item = new QListWidgetItem(QIcon(QString::fromLatin1(curve.icon)), tr(curve.caption),
                                     transitions_);
    item->setData(Qt::UserRole + 1, row++);
  }
  addTab(transitions_, tr("Transitions"));
  connect(transitions_, &QListWidget::currentRowChanged, this,
          [this](int row) { onTransitionRow(row); });
}

void KeyFrameSettingsDock::commitChange() { CorvanaAtelier::commitProjectChange(true); }

KeyFrame KeyFrameSettingsDock::currentKeyFrame() const {
  const QSet<QString> names = model_->selectedKeyframes();
  if (names.isEmpty() || !settings_) return KeyFrame();
  return settings_->keyFrameTrack().keyFrame(idOf(*names.begin()));
}

int64_t KeyFrameSettingsDock::playedDuration() const {
  return settings_ ? settings_->playedDuration() : 0;
}

void KeyFrameSettingsDock::showSelected(std::shared_ptr<ProjectSettings> settings,
                                        const std::string& id) {
  if (id.empty()) return;
  settings_ = std::move(settings);
  const bool transition = id.find('-') != std::string::npos;
  setTabEnabled(transition ? 1 : 0, true);
  if (transition)
    transitions_->show();
  else
    pane_->show();
  setCurrentIndex(transition ? 1 : 0);
  setTabEnabled(transition ? 0 : 1, false);
  loadSelection(id);
}

void KeyFrameSettingsDock::loadSelection(const std::string& id) {
  if (!settings_) return;
  const KeyFrameTrack track = settings_->keyFrameTrack();
  if (id.find('-') != std::string::npos) {
    const QSignalBlocker blocker(transitions_);
    transitions_->setCurrentRow(track.transition(id).func->type());
    return;
  }
  pane_->showKeyFrame(track.keyFrame(id));
  updateTimeRanges();
}

void KeyFrameSettingsDock::setInactive(bool value) {
  setDisabled(value);
  setWindowOpacity(value ? 0.8 : 1.0);
}

void KeyFrameSettingsDock::resetPanes() {
  setTabEnabled(0, false);
  setTabEnabled(1, false);
  pane_->hide();
  transitions_->hide();
}

std::pair<double, double> KeyFrameSettingsDock::minuteRange() const {
  const int64_t d = playedDuration();
  const int c = pane_->second() > (d % 60000) / 1000.0 ? 1 : 0;
  return {0, static_cast<double>(static_cast<int64_t>(d / 60000.0 - c))};
}

std::pair<double, double> KeyFrameSettingsDock::secondRange() const {
  const int64_t d = playedDuration();
  if (pane_->minute() == static_cast<double>(d / 60000)) return {0, (d % 60000) / 1000.0};
  return {0, 59.999};
}

void KeyFrameSettingsDock::updateTimeRanges() {
  const auto seconds = secondRange();
  pane_->setSecondRange(seconds.first, seconds.second);
  const auto minutes = minuteRange();
  pane_->setMinuteRange(minutes.first, minutes.second);
}

// The boxes are opened wide first: a value is never clamped by the range
// that belonged to the value it replaces.
void KeyFrameSettingsDock::showTime(int64_t t) {
  pane_->setMinuteRange(0, 1000);
  pane_->setSecondRange(0, 60);
  pane_->setMinute(static_cast<double>(t / 60000));
  pane_->setSecond((t % 60000) / 1000.0);
  updateTimeRanges();
}

// The change is announced first (the main window writes it into the
// project), then saved: saving first would write the project without it.
void KeyFrameSettingsDock::applyTime(KeyFrame keyFrame, int64_t t) {
  const Before was = before();
  showTime(t);
  keyFrame.time = t;
  emit keyframeParamsChanged(keyFrame);
  emit keyframeMoved(QString::fromLocal8Bit(keyFrame.id.c_str()), static_cast<uint>(t));
  record(was, tr("Move Keyframe"), fieldKey("time", keyFrame));
  commitChange();
}

void KeyFrameSettingsDock::OnMinuteChanged(int new_value) {
  const KeyFrame keyFrame = currentKeyFrame();
  if (keyFrame.id.empty()) return;  // no key frame of the project is selected
  const int64_t d = playedDuration();
  const double second = pane_->second();
  const float s = static_cast<float>(second + new_value * 60);
  int64_t t;
  if (s > d / 1000.0)
    t = d;
  else if (s < 0)
    t = 0;
  else
    t = static_cast<int64_t>((new_value * 60 + second) * 1000);
  applyTime(keyFrame, t);
}

void KeyFrameSettingsDock::OnSecondChanged(double time) {
  const KeyFrame keyFrame = currentKeyFrame();
  if (keyFrame.id.empty()) return;
  const double m = pane_->minute();
  const double dsec = playedDuration() / 1000.0;
  double seconds;
  if (m * 60 + time > dsec)
    seconds = m * 60 + (dsec - 60 * std::trunc(dsec / 60));
  else if (m * 60 + time < 0)
    seconds = m * 60;
  else
    seconds = m * 60 + time;
  applyTime(keyFrame, static_cast<int64_t>(seconds * 1000));
}

void KeyFrameSettingsDock::changeView(ViewField field, double value) {
  KeyFrame keyFrame = currentKeyFrame();
  if (keyFrame.id.empty()) return;
  CameraTransform& view = keyFrame.transform;
  const double radians = Angle::degrees(value).toRadians();
  switch (field) {
    case ViewField::kPan:
      if (radians == view.pan.toRadians()) return;
      view.pan = Angle::degrees(value);
      break;
    case ViewField::kTilt:
      if (radians == view.tilt.toRadians()) return;
      view.tilt = Angle::degrees(value);
      break;
    case ViewField::kRoll:
      if (radians == view.roll.toRadians()) return;
      view.roll = Angle::degrees(value);
      break;
    case ViewField::kFov:
      if (value == degreesOf(view.fov)) return;
      view.fov = Angle::degrees(value);
      break;
    case ViewField::kDistance:
      if (value == view.distance) return;
      view.distance = value;
      break;
  }
  // The view no longer matches a preset; a roll leaves the preset's view.
  if (field != ViewField::kRoll) pane_->clearProjectionSelection();
  static constexpr const char* kFieldNames[] = {"pan", "tilt", "roll", "fov", "distance"};
  const Before was = before();
  emit keyframeParamsChanged(keyFrame);
  record(was, tr("Change Keyframe View"), fieldKey(kFieldNames[static_cast<int>(field)], keyFrame));
  commitChange();
}

void KeyFrameSettingsDock::OnPanChanged(double value) { changeView(ViewField::kPan, value); }
void KeyFrameSettingsDock::OnTiltChanged(double value) { changeView(ViewField::kTilt, value); }
void KeyFrameSettingsDock::OnRollChanged(double value) { changeView(ViewField::kRoll, value); }
void KeyFrameSettingsDock::OnFovChanged(double value) { changeView(ViewField::kFov, value); }
void KeyFrameSettingsDock::OnDistanceChanged(double value) {
  changeView(ViewField::kDistance, value);
}

void KeyFrameSettingsDock::OnProjectionChanged(QListWidgetItem* item) {
  const auto mode = static_cast<KeyFrame::PanoViewMode>(item->data(Qt::UserRole + 1).toInt());
  KeyFrame keyFrame = currentKeyFrame();
  if (keyFrame.id.empty()) return;
  keyFrame.applyPanoViewMode(mode);
  const Before was = before();
  settings_->replaceKeyFrame(keyFrame);
  // The fields show the preset's view at once: a value typed next starts
  // from the key frame's numbers.
  loadSelection(keyFrame.id);
  record(was, tr("Change Keyframe View"));
  commitChange();
  emit panoModeChanged(mode);
}

// A report of a view made from an older state of the key frames (before an
// edit, an undo or a read, delivered after it) is not written: it would put
// the older view back into the key frame.
void KeyFrameSettingsDock::OnCameraTransformChanged(atelier::CameraTransform keyframe, quint64 revision) {
  const QSet<QString> names = model_->selectedKeyframes();
  if (names.size() != 1 || *names.begin() == QStringLiteral("-") || !settings_) return;
  const std::string id = idOf(*names.begin());
  const KeyFrameTrack& stored = settings_->timelineSettings()->recording.keyFrameTrack;
  if (stored.find(id) == stored.end()) return;
  const Before was = before();
  if (!settings_->takeReportedView(id, keyframe, revision)) return;
  pane_->showTransform(KeyFrame(std::string(), 0, keyframe));
  record(was, tr("Change Keyframe View"),
         QStringLiteral("view:%1:%2").arg(*names.begin()).arg(model_->viewGesture()));
  commitChange();
}

void KeyFrameSettingsDock::onTransitionRow(int row) {
  const QSet<QString> names = model_->selectedKeyframes();
  if (names.isEmpty()) return;
  const EventPropertiesPtr data = makeEventProperties();
  data->addProperty("preset_transition_func", row);
  EventTracker::instance().trackWithPropertiesAndData(
      AnalyticsSession::instance().currentFileProperties(), data, kSetTransitionParamEvent);
  const Before was = before();
  for (const QString& name : names) {
    emit transitionParamsChanged(Transition(idOf(name), row));
    commitChange();
  }
  record(was, tr("Change Transition"));
}

}  // namespace atelier
