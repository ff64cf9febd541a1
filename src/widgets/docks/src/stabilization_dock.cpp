/*
 * Controls stabilization for the current file: a main switch, a style choice and a direction lock.
 * updateForFile derives visibility, wording and enabled state from facts about the file and loads
 * the stored values without emitting signals. When the user flips the main switch, its slot
 * updates the preferences and adjusts the dependent controls, then reports the change. The style
 * slot saves and reports in the same way, while the direction box is forwarded as a signal without
 * being stored here.
 */
#include "docks/stabilization_dock.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "docks/dock_support.h"
#include "docks/dock_tables.h"
#include "meta_data/corva_metadata.h"
#include "models/stitching_prefs.h"

namespace atelier {

StabilizationDock::StabilizationDock(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("StabilizationDock"));
  box_ = new QGroupBox(tr("Stabilization"));
  use_ = new QCheckBox(tr("Use Steadix"));
  use_->setObjectName(QStringLiteral("stabilization_use"));
  direction_ = new QCheckBox(tr("Directional Stabilization"));
  direction_->setObjectName(QStringLiteral("stabilization_direction"));
  // Both style buttons sit in one container, so they can be shown, hidden or disabled together.
  style_ = new QWidget;
  style_->setObjectName(QStringLiteral("stabilization_style"));
  steadix_ = new QRadioButton(tr("Steadix"));
  steadix_->setChecked(true);
  fpv_ = new QRadioButton(tr("FPV"));
  styles_ = new QButtonGroup(this);
  styles_->setExclusive(true);
  styles_->addButton(steadix_);
  styles_->addButton(fpv_);
  auto* styleRows = new QFormLayout(style_);
  styleRows->setContentsMargins(5, 0, 0, 5);
  styleRows->addRow(steadix_);
  styleRows->addRow(fpv_);
  auto* inner = new QVBoxLayout;
  inner->addWidget(use_);
  inner->addWidget(style_);
  inner->addWidget(direction_);
  docks::layOutDock(this, box_, inner);
  connect(use_, &QCheckBox::toggled, this, &StabilizationDock::onStabilizationToggled);
  connect(direction_, &QCheckBox::toggled, this, &StabilizationDock::directionStatusChanged);
  connect(styles_, qOverload<QAbstractButton*>(&QButtonGroup::buttonClicked), this,
          &StabilizationDock::onStabilizationTypeChanged);
}

void StabilizationDock::updateForFile(bool enabled, const QString& path) {
  const docks::FootageFacts f = docks::footageFacts(enabled, path);
  if (!docks::shown(docks::Shown::kStabilization, f)) {
    hide();
    return;
  }
  const auto prefs = docks::currentPrefs();
  // Without preferences both switches are shown as off.
  const bool stabilization = prefs && prefs->stabilization;
  const bool directionLock = prefs && prefs->directional_lock;
  const bool stereo = f.mediaCode == 0;
  show();
  // For media with code 0 the box appears for videos only; other media that pass the check above
  // get it for stills as well.
  box_->setVisible(!stereo || f.video);
  use_->setText(f.video ? tr("Use Steadix") : tr("Automatic horizontal correction"));
  direction_->setText(f.video && stereo ? tr("Lock Vertical Direction") : tr("Lock Direction"));
  const bool useShown = docks::shown(docks::Shown::kStabilizationUse, f);
  {
    const QSignalBlocker blocker(use_);
    use_->setVisible(useShown);
    use_->setEnabled(useShown);
    // Set before the direction and style controls, which read use_->isChecked() further down.
    use_->setChecked(stabilization);
  }
  const bool fullMode = f.canStabilize || f.directionCapable || f.styleCapable;
  {
    const QSignalBlocker blocker(direction_);
    direction_->setVisible(docks::shown(docks::Shown::kStabilizationDirection, f));
    // All conditions must hold: a bullet-time video keeps the lock disabled even with
    // stabilization on, and so does a still image.
    direction_->setEnabled(fullMode && prefs && use_->isChecked() && f.video && !f.bulletTime);
    direction_->setChecked(directionLock);
  }
  const bool styleShown = docks::shown(docks::Shown::kStabilizationStyle, f);
  style_->setVisible(styleShown);
  if (styleShown) {
    style_->setEnabled(use_->isChecked());
    const QSignalBlocker a(steadix_);
    const QSignalBlocker b(fpv_);
    // Any stored type other than 0 or 1 leaves the buttons as they were.
    if (prefs && prefs->stab_type == 0) steadix_->setChecked(true);
    if (prefs && prefs->stab_type == 1) fpv_->setChecked(true);
  }
}

void StabilizationDock::onStabilizationToggled(bool checked) {
  const auto prefs = docks::currentPrefs();
  if (!prefs) return;
  prefs->setStabilization(checked);
  if (const auto meta = docks::metadataOf(docks::currentFilePath())) {
    if (!checked) {
      // The lock cannot stay on without stabilization. The box is cleared with signals blocked and
      // the preference is written directly, so listeners get one stabilizationStatusChanged and no
      // extra directionStatusChanged.
      const QSignalBlocker blocker(direction_);
      direction_->setChecked(false);
      direction_->setEnabled(false);
      prefs->directional_lock = false;
      style_->hide();
    } else {
      const bool video = meta->IsVideo();
      const bool stereo = meta->GetMediaType() && meta->GetMediaType()->GetCode() == 0;
      direction_->setEnabled(video && !meta->IsBulletTime());
      // For media with code 0, switching on also turns the lock on. Other media keep the lock as
      // it was.
      if (stereo) {
        const QSignalBlocker blocker(direction_);
        direction_->setChecked(true);
        prefs->directional_lock = true;
      }
      // The style choice is brought back just for videos that pass this check; otherwise its
      // visibility is left alone.
      if (video && meta->IsPlainVideoUpTo90Fps()) style_->show();
    }
  }
  // Sent after the preferences and dependent controls are updated, and also when the current file
  // has no metadata.
  emit stabilizationStatusChanged(checked);
}

void StabilizationDock::onStabilizationTypeChanged(QAbstractButton* button) {
  const auto prefs = docks::currentPrefs();
  if (!prefs) return;
  // 0 stands for the Steadix button and 1 for FPV, the same numbers updateForFile reads back.
  prefs->stab_type = button == steadix_ ? 0 : 1;
  emit stabilizationTypeChanged();
}

}  // namespace atelier
