/*
 * Builds the number boxes for a key frame's time and view and joins them with the preset strip in
 * one form. An edit travels outwards as a chain of signals: the box's valueChanged, then the time
 * editor's or Euler form's signal, then the pane's signal of the same name. Values travel inwards
 * through showKeyFrame() and the setters, which block the box's signals so that showing a key
 * frame is not mistaken for an edit. The boxes hold rounded, range-limited display values, not the
 * exact stored ones.
 */
#include "docks/key_frame_pane.h"

#include <QAbstractSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <limits>

#include "app/atelier_application.h"
#include "meta_data/metadata_cache.h"
#include "widgets/small_controls.h"

namespace atelier {
namespace {

constexpr double kPi = 3.141592653589793;

// A box as wide as its widest value needs (the style sheet's padding and
// arrows beside it), and no wider.
void fitTo(CustomDoubleSpinBox* box, const char* widest) {
  box->setWidestText(QString::fromLatin1(widest));
  box->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// A negative decimals value leaves the box's own precision untouched; the distance box uses this.
// The widest text only sets the width and does not limit what can be entered.
CustomDoubleSpinBox* makeBox(const char* name, double min, double max, double step, int decimals,
                             const char* widest) {
  auto* box = new CustomDoubleSpinBox();
  box->setObjectName(QString::fromLatin1(name));
  if (decimals >= 0) box->setDecimals(decimals);
  box->setRange(min, max);
  box->setSingleStep(step);
  fitTo(box, widest);
  box->setAttribute(Qt::WA_MacShowFocusRect, false);
  box->setContextMenuPolicy(Qt::NoContextMenu);
  return box;
}

// Pan, tilt and roll: one decimal, any value, whole-degree steps.
CustomDoubleSpinBox* makeAngleBox(const char* name) {
  // Infinite bounds mean an angle is neither clamped nor wrapped: 370 degrees shows as 370.0, not
  // 10.0.
  const double inf = std::numeric_limits<double>::infinity();
  return makeBox(name, -inf, inf, 1, 1, "-360.0");
}

// Only the signals are held back; the box still redraws its text. The blocker restores the earlier
// state when the function returns.
void setBlocked(QDoubleSpinBox* box, double value) {
  const QSignalBlocker blocker(box);
  box->setValue(value);
}

// An angle carries its own unit. With inDegrees set, 90 stays 90; otherwise the value is taken as
// radians, so 1.5708 shows as about 90.
double shownDegrees(const Angle& angle) {
  return angle.inDegrees != 0 ? angle.value : angle.value * 180 / kPi;
}

}  // namespace

TimeEditor::TimeEditor()
    : minute_(new CustomDoubleSpinBox(this)), second_(new CustomDoubleSpinBox(this)) {
  minute_->setObjectName(QStringLiteral("minute_time"));
  minute_->setDecimals(0);
  minute_->setSingleStep(1);
  fitTo(minute_, "1000");
  minute_->setWrapping(false);
  second_->setObjectName(QStringLiteral("second_time"));
  // Three decimals give millisecond steps and let the maximum of 59.999 stand; with two it would
  // be rounded to 60.00.
  second_->setDecimals(3);
  second_->setRange(0, 59.999);
  fitTo(second_, "59.999");
  second_->setWrapping(false);
  for (CustomDoubleSpinBox* box : {minute_, second_}) {
    box->setAttribute(Qt::WA_MacShowFocusRect, false);
    box->setContextMenuPolicy(Qt::NoContextMenu);
  }
  // valueChanged also has a text overload in Qt 5, so the double version must be picked
  // explicitly.
  connect(minute_, qOverload<double>(&QDoubleSpinBox::valueChanged), this,
          &TimeEditor::MinuteChanged);
  connect(second_, qOverload<double>(&QDoubleSpinBox::valueChanged), this,
          &TimeEditor::SecondChanged);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);
  layout->addWidget(minute_);
  layout->addWidget(new QLabel(QStringLiteral(":"), this));
  layout->addWidget(second_);
}

void TimeEditor::setMinuteRange(double min, double max) {
  // Narrowing a range can clamp the current value, which would emit valueChanged and look like a
  // user's edit.
  const QSignalBlocker blocker(minute_);
  minute_->setMinimum(min);
  minute_->setMaximum(max);
}

void TimeEditor::setMinute(double value) {
  if (value != minute_->value()) setBlocked(minute_, value);
}

double TimeEditor::minute() const { return minute_->value(); }

void TimeEditor::setSecondRange(double min, double max) {
  const QSignalBlocker blocker(second_);
  second_->setMinimum(min);
  second_->setMaximum(max);
}

void TimeEditor::setSecond(double value) {
  if (value != second_->value()) setBlocked(second_, value);
}

double TimeEditor::second() const { return second_->value(); }

void TimeEditor::setSecondStep(double step) {
  const QSignalBlocker blocker(second_);
  second_->setSingleStep(step);
}

void TimeEditor::addToForm(QFormLayout* form) { form->addRow(tr("Timestamp:"), this); }

// The boxes are created without a parent. They get one when the form they are added to becomes
// part of a widget's layout.
EulerForm::EulerForm()
    : QObject(nullptr),
      roll_(makeAngleBox("roll_angle")),
      pan_(makeAngleBox("pan_angle")),
      tilt_(makeAngleBox("tilt_angle")),
      fov_(makeBox("fov", 1, 179, 1, 1, "179.0")),
      distance_(makeBox("distance", 0, 1.8, 0.05, -1, "1.80")) {
  const auto forward = [this](CustomDoubleSpinBox* box, void (EulerForm::*signal)(double)) {
    connect(box, qOverload<double>(&QDoubleSpinBox::valueChanged), this, signal);
  };
  forward(pan_, &EulerForm::PanChanged);
  forward(tilt_, &EulerForm::TiltChanged);
  forward(roll_, &EulerForm::RollChanged);
  forward(fov_, &EulerForm::FovChanged);
  forward(distance_, &EulerForm::DistanceChanged);
}

void EulerForm::setTransform(const CameraTransform& transform) {
  setBlocked(pan_, shownDegrees(transform.pan));
  setBlocked(tilt_, shownDegrees(transform.tilt));
  setBlocked(roll_, shownDegrees(transform.roll));
  // The factor is 180/pi, so an fov of 1.5708 radians shows as 90.0. Results outside 1 to 179 are
  // clamped by the box, as a distance above 1.8 is.
  setBlocked(fov_, transform.fov.toRadians() * 57.29577951308232);
  setBlocked(distance_, transform.distance);
}

void EulerForm::addToForm(QFormLayout* form) {
  form->addRow(tr("Pan Angle:"), pan_);
  form->addRow(tr("Tilt Angle:"), tilt_);
  form->addRow(tr("Roll Angle:"), roll_);
  form->addRow(tr("Fov:"), fov_);
  form->addRow(tr("Distance:"), distance_);
}

// The editor is both a member and, once laid out, a child widget of the pane. Members are
// destroyed before the QWidget base, and the editor then detaches itself from its parent, so it is
// not deleted twice.
KeyFramePane::KeyFramePane(QWidget* parent) : QWidget(parent), presets_(this) {
  setObjectName(QStringLiteral("KeyFrameSettingsDock"));
  connect(&presets_, &ProjectionModeDock::ProjectionChanged, this,
          &KeyFramePane::ProjectionChanged);
  connect(&editor_, &TimeEditor::SecondChanged, this, &KeyFramePane::SecondChanged);
  connect(&editor_, &TimeEditor::MinuteChanged, this, &KeyFramePane::MinuteChanged);
  connect(&euler_, &EulerForm::PanChanged, this, &KeyFramePane::PanChanged);
  connect(&euler_, &EulerForm::RollChanged, this, &KeyFramePane::RollChanged);
  connect(&euler_, &EulerForm::TiltChanged, this, &KeyFramePane::TiltChanged);
  connect(&euler_, &EulerForm::FovChanged, this, &KeyFramePane::FovChanged);
  connect(&euler_, &EulerForm::DistanceChanged, this, &KeyFramePane::DistanceChanged);

  auto* form = new QFormLayout();
  form->setContentsMargins(5, 5, 2, 5);
  form->setFormAlignment(Qt::AlignHCenter);
  form->setLabelAlignment(Qt::AlignRight);
  form->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
  form->setHorizontalSpacing(10);
  form->setVerticalSpacing(5);
  editor_.addToForm(form);
  euler_.addToForm(form);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(2, 5, 0, 0);
  presets_.addToLayout(layout);
  // Adding the form to the pane's layout is what makes the editor and the view boxes children of
  // the pane. The search below finds them only after this step.
  layout->addLayout(form);
  layout->addStretch(0);
  // The search is recursive, so it reaches the two time boxes inside the editor as well as the
  // five view boxes.
  for (QAbstractSpinBox* box : findChildren<QAbstractSpinBox*>())
    connect(box, &QAbstractSpinBox::editingFinished, this, &KeyFramePane::FieldEditFinished);
}

void KeyFramePane::showKeyFrame(const KeyFrame& keyFrame) {
  euler_.setTransform(keyFrame.transform);
  // One click on the second box's arrows moves the key frame by one frame;
  // a file without video frame rate (a photo) keeps the step it had.
  if (const AtelierApplication* app = AtelierApplication::instance()) {
    const auto metadata = MetadataCache::instance().getMetadata(app->currentPreview().name, true);
    const double rate = metadata ? metadata->GetFrameRate() : 0.0;
    // At 25 frames per second the step is 0.04 s. Without metadata the rate is 0 and the division
    // is skipped.
    if (rate > 0) editor_.setSecondStep(1.0 / rate);
  }
  const int64_t t = keyFrame.time;
  // Ranges are widened before the values are set, because a narrower range left from the previous
  // key frame would clamp the new time.
  editor_.setMinuteRange(0, 1000);
  // Integer division drops the rest, which the second box takes: 83456 ms gives minute 1 and
  // second 23.456.
  editor_.setMinute(static_cast<double>(t / 60000));
  editor_.setSecondRange(0, 60);
  editor_.setSecond((t % 60000) / 1000.0);
  // The mode doubles as the row in the strip, so the order of kProjectionPresets must follow the
  // enum values. A custom view matches no preset and leaves no icon selected.
  const KeyFrame::PanoViewMode mode = keyFrame.panoViewMode();
  if (mode == KeyFrame::Custom)
    presets_.clearSelection();
  else
    presets_.setCurrentMode(mode);
}

}  // namespace atelier
