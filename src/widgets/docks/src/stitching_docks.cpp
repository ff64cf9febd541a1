/*
 * Lets the user edit how the previewed file is stitched and start or reset its calibration. Two
 * docks hold the controls, and StitchingDock stacks them with the camera accessory dock and
 * forwards their signals. Loading and editing are separate paths: updateForFile copies stored
 * values into the controls with signals blocked, while a user's change is written to the current
 * prefs, committed with commitEdit and announced by a signal. Each child records in available_
 * whether it applies to the file, and StitchingDock reads that after updating all three to decide
 * whether to show itself.
 */
#include "docks/stitching_docks.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "Source/Asset.h"
#include "docks/camera_accessory_dock.h"
#include "docks/dock_support.h"
#include "docks/dock_tables.h"
#include "meta_data/corva_metadata.h"
#include "models/analytics/event_tracker.h"
#include "models/stitching_prefs.h"
#include "project/stabilizer_cache.h"
#include "widgets/look.h"

namespace atelier {

// ---- optimisation

StitchingOptimizationDock::StitchingOptimizationDock(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("StitchingOptimizationDock"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  box_ = new QGroupBox(tr("Stitching Optimization"), this);
  box_->setObjectName(QStringLiteral("StitchingOptimization"));
  dynamic_ = new QCheckBox(tr("Dynamic Stitching"), this);
  fusion_ = new QCheckBox(tr("Image Fusion"), this);
  skykit_ = new QCheckBox(tr("Drone Mount Kit"), this);
  skykit_->setObjectName(QStringLiteral("drone_mount"));
  standard_ = new QRadioButton(tr("Standard Placement"));
  reverse_ = new QRadioButton(tr("Reverse Placement"));
  placement_ = new QWidget(this);
  placement_->setObjectName(QStringLiteral("lens_placement"));
  placement_->hide();
  // Owned by placement_, so the group goes away with the buttons it manages.
  auto* placements = new QButtonGroup(placement_);
  placements->setExclusive(true);
  placements->addButton(standard_);
  placements->addButton(reverse_);
  auto* placementColumn = new QVBoxLayout(placement_);
  placementColumn->setContentsMargins(5, 0, 0, 0);
  placementColumn->addWidget(standard_);
  placementColumn->addWidget(reverse_);
  // buttonClicked reports clicks and not setChecked, so loading a file does not reach the handler
  // through it. The qOverload picks the variant that passes the button, which the handler compares
  // with reverse_.
  connect(placements, qOverload<QAbstractButton*>(&QButtonGroup::buttonClicked), this,
          &StitchingOptimizationDock::onLensCombinationChanged);
  auto* inner = new QVBoxLayout(box_);
  inner->setContentsMargins(look::kDockGroupMargins);
  inner->setSpacing(8);
  inner->addWidget(dynamic_);
  inner->addWidget(fusion_);
  inner->addWidget(skykit_);
  inner->addWidget(placement_);
  outer->addWidget(box_);
  // toggled, unlike clicked, also fires on setChecked; that is why updateForFile has to block
  // these boxes while it loads them.
  connect(dynamic_, &QCheckBox::toggled, this, &StitchingOptimizationDock::onToggleDynamicStitching);
  connect(fusion_, &QCheckBox::toggled, this, &StitchingOptimizationDock::onToggleImageFusion);
  connect(skykit_, &QCheckBox::toggled, this, &StitchingOptimizationDock::onToggleSkykit);
}

void StitchingOptimizationDock::updateForFile(bool enabled, const QString& path) {
  const docks::FootageFacts f = docks::footageFacts(enabled, path);
  if (!f.enabled || !f.hasMetadata || f.mediaCode != 1 || f.raw) {
    // Kept apart from the visibility because a child's isVisible() is also false while its parent
    // is hidden. StitchingDock could not tell from it whether this dock applies to the file.
    available_ = false;
    setVisible(false);
    return;
  }
  const auto prefs = docks::currentPrefs();
  if (!prefs) return;
  for (auto [box, value] : {std::pair{dynamic_, prefs->dynamic_stitching}, std::pair{fusion_, prefs->image_fusion},
                            std::pair{skykit_, prefs->skykit}}) {
    // Without the blocker, loading a file would run the toggle handlers, which write the prefs,
    // commit an edit and emit as if the user had clicked. It lasts for one pass of the loop, so
    // each box is unblocked again before the next.
    const QSignalBlocker blocker(box);
    box->setChecked(value);
  }
  skykit_->setVisible(docks::shown(docks::Shown::kDroneMount, f));
  const bool placement = f.mediaCode == 1 && f.isHeronR() && f.video;
  // Has to follow the loop above: isChecked() must already give the stored value of this file, not
  // that of the file shown before.
  placement_->setVisible(placement && skykit_->isChecked());
  if (placement) {
    const auto meta = docks::metadataOf(path);
    // The preselected button follows the file's asset and not prefs->is_selfie. A file without an
    // asset counts as standard placement.
    const bool selfie = meta->GetAsset() && meta->GetAsset()->IsSelfie();
    // The group is exclusive, so checking one button unchecks the other and both change state;
    // hence both are blocked.
    const QSignalBlocker a(standard_);
    const QSignalBlocker b(reverse_);
    (selfie ? reverse_ : standard_)->setChecked(true);
    StabilizerCache::instance().remove(meta->GetPath());
  }
  available_ = true;
  setVisible(true);
}

// Without current prefs nothing is stored or announced. Otherwise the value is written and
// committed before the signal, so a listener that reads the prefs finds the new one.
void StitchingOptimizationDock::onToggleDynamicStitching(bool checked) {
  const auto prefs = docks::currentPrefs();
  if (!prefs) return;
  prefs->dynamic_stitching = checked;
  docks::commitEdit();
  emit dynamicStitchingToggled(checked);
}

void StitchingOptimizationDock::onToggleImageFusion(bool checked) {
  const auto prefs = docks::currentPrefs();
  if (!prefs) return;
  prefs->image_fusion = checked;
  docks::commitEdit();
  emit imageFusionToggled(checked);
}

// The new value is in the prefs before the signal goes out. With dynamic stitching off, the change
// is stored and committed but not announced: ticking the box then saves skykit = true and emits
// nothing.
void StitchingOptimizationDock::onToggleSkykit(bool checked) {
  const auto prefs = docks::currentPrefs();
  if (!prefs) return;
  prefs->skykit = checked;
  if (dynamic_->isChecked()) emit skykitToggled(checked);
  placement_->setVisible(checked);
  docks::commitEdit();
}

// A click on reverse_ stores is_selfie = true, one on standard_ false. Clicking the button that is
// already checked arrives here as well and commits the same value again.
void StitchingOptimizationDock::onLensCombinationChanged(QAbstractButton* button) {
  const auto prefs = docks::currentPrefs();
  if (!prefs) return;
  prefs->is_selfie = button == reverse_;
  docks::commitEdit();
  emit lensCombinationChanged(prefs->is_selfie);
}

void StitchingOptimizationDock::paintEvent(QPaintEvent* event) {
  QWidget::paintEvent(event);
  docks::paintStyledBackground(this);
}

// ---- calibration

StitchingCalibrationDock::StitchingCalibrationDock(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("StitchingCalibrationDock"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  box_ = new QGroupBox(tr("Stitching Calibration"), this);
  box_->setObjectName(QStringLiteral("StitchingCalibration"));
  calibrate_ = new QPushButton(tr("Calibration"), this);
  calibrate_->setObjectName(QStringLiteral("startCalibButton"));
  reset_ = new QPushButton(tr("Reset"), this);
  reset_->setObjectName(QStringLiteral("resetCalibButton"));
  auto* buttons = new QHBoxLayout(box_);
  buttons->setContentsMargins(10, 15, 0, 5);
  buttons->setSpacing(10);
  for (QPushButton* b : {calibrate_, reset_}) {
    b->setCursor(Qt::PointingHandCursor);
    buttons->addWidget(b);
  }
  outer->addWidget(box_);
  // Reset becomes usable at once, without waiting for a result. The button changes before the
  // signal, so a listener that updates this dock in response has the last word on its state.
  connect(calibrate_, &QPushButton::clicked, this, [this] {
    EventTracker::instance().trackWithProperties(AnalyticsSession::instance().currentFileProperties(), 46);
    reset_->setEnabled(true);
    emit calibrationClicked();
  });
  // Disables itself first, so a second reset needs a new calibration click or a file update that
  // enables the button again.
  connect(reset_, &QPushButton::clicked, this, [this] {
    reset_->setEnabled(false);
    emit resetClicked();
  });
}

// The metadata is read after shown() has accepted the file, so footage without calibration never
// gets that far. Reset is offered if the file already carries a project offset; an empty one
// leaves nothing to reset.
void StitchingCalibrationDock::updateForFile(bool enabled, const QString& path) {
  available_ = docks::shown(docks::Shown::kCalibration, docks::footageFacts(enabled, path));
  if (available_) {
    calibrate_->setEnabled(true);
    reset_->setEnabled(!docks::metadataOf(path)->GetProjectOffset().empty());
  }
  setVisible(available_);
}

void StitchingCalibrationDock::paintEvent(QPaintEvent* event) {
  QWidget::paintEvent(event);
  docks::paintStyledBackground(this);
}

// ---- the group

StitchingDock::StitchingDock(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("StitchingDock"));
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(look::kDockMargins);
  optimization_ = new StitchingOptimizationDock(this);
  connect(optimization_, &StitchingOptimizationDock::dynamicStitchingToggled, this,
          &StitchingDock::dynamicStitchingToggled);
  connect(optimization_, &StitchingOptimizationDock::imageFusionToggled, this, &StitchingDock::imageFusionToggled);
  connect(optimization_, &StitchingOptimizationDock::skykitToggled, this, &StitchingDock::skykitToggled);
  connect(optimization_, &StitchingOptimizationDock::lensCombinationChanged, this,
          &StitchingDock::lensCombinationChanged);
  calibration_ = new StitchingCalibrationDock(this);
  // The calibration signals leave under other names: calibrationClicked becomes offsetCalibration
  // and resetClicked becomes offsetReset. The accessory dock's signal ends in a slot instead,
  // because its choice must be stored here before anything is announced.
  connect(calibration_, &StitchingCalibrationDock::calibrationClicked, this, &StitchingDock::offsetCalibration);
  connect(calibration_, &StitchingCalibrationDock::resetClicked, this, &StitchingDock::offsetReset);
  accessory_ = new CameraAccessoryDock(this);
  connect(accessory_, &CameraAccessoryDock::currentButtonChanged, this, &StitchingDock::onProtectionCaseChanged);
  box_ = new QGroupBox(tr("Stitching Setting"), this);
  auto* inner = new QVBoxLayout(box_);
  inner->setContentsMargins(0, 15, 10, 5);
  inner->setSpacing(8);
  // The order on screen comes from these calls and not from the order of creation: the accessory
  // dock was created last but stands on top.
  inner->addWidget(accessory_);
  inner->addWidget(optimization_);
  inner->addWidget(calibration_);
  outer->addWidget(box_);
}

void StitchingDock::updateForFile(bool enabled, const QString& path) {
  const docks::FootageFacts f = docks::footageFacts(enabled, path);
  // A first decision from the footage alone: wide or Quill footage with metadata hides the group.
  // A file without metadata passes this step and is left to the check at the end.
  setVisible(!(f.hasMetadata && (f.wide || f.isQuill())));
  calibration_->updateForFile(enabled, path);
  accessory_->updateForFile(enabled, path);
  optimization_->updateForFile(enabled, path);
  // Must come last, since available() describes the new file only after the three updates. It can
  // hide the group but never shows one that was hidden above.
  if (!calibration_->available() && !accessory_->available() && !optimization_->available()) hide();
}

// The choice is counted before the prefs are looked up, so the event is sent even if there is no
// project to store it in. The closing signal carries no index; listeners find the accessory in the
// prefs, committed by then.
void StitchingDock::onProtectionCaseChanged(int index) {
  auto properties = makeEventProperties();
  properties->addProperty("type", index);
  EventTracker::instance().trackWithPropertiesAndData(properties, AnalyticsSession::instance().currentFileProperties(),
                                                      45);
  const auto prefs = docks::currentPrefs();
  if (!prefs) return;
  prefs->setAccessory(index);
  docks::commitEdit();
  emit optimizationTypeChanged();
}

void StitchingDock::paintEvent(QPaintEvent* event) {
  QWidget::paintEvent(event);
  docks::paintStyledBackground(this);
}

}  // namespace atelier
