/*
 * Builds a scrolling column of five setting docks and turns their signals into project edits or
 * forwards them. Stabilization and dewarp changes go through slots that work on the current
 * project's preferences and commit the edit, while stitching, logo and projection signals are
 * passed straight on for listeners to handle. When the file changes, updateForFile hands it to the
 * docks, which decide on their own visibility, unless the footage is Steadix-online.
 */
#include "docks/base_setting_tab_page.h"

#include <QScrollArea>
#include <QVBoxLayout>

#include "docks/dewarp_type_dock.h"
#include "docks/dock_support.h"
#include "docks/logo_dock.h"
#include "docks/projection_type_dock.h"
#include "docks/stabilization_dock.h"
#include "docks/stitching_docks.h"
#include "meta_data/corva_metadata.h"
#include "models/stitching_prefs.h"

namespace atelier {

BaseSettingTabPage::BaseSettingTabPage(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("BaseSettingTabPage"));
  QScrollArea* scroll = nullptr;
  // The helper fills in scroll, so the pointer is usable only after this call. The docks below are
  // created on the scrolled frame, which makes Qt delete them together with the page.
  QVBoxLayout* column = docks::layOutDocksColumn(this, &scroll);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  QWidget* frame = scroll->widget();
  stabilization_ = new StabilizationDock(frame);
  stitching_ = new StitchingDock(frame);
  logo_ = new LogoDock(frame);
  projection_ = new ProjectionTypeDock(frame);
  dewarp_ = new RadioButtonDewarpTypeDock(frame);
  for (QWidget* dock : std::initializer_list<QWidget*>{stabilization_, stitching_, logo_, projection_, dewarp_}) {
    column->addWidget(dock);
    // Hidden until updateForFile has a file to judge; otherwise the docks would appear together
    // with the page.
    dock->hide();
  }
  // The stretch takes the spare height, so visible docks stay packed at the top however many are
  // hidden.
  column->addStretch(1);

  connect(stabilization_, &StabilizationDock::stabilizationStatusChanged, this,
          &BaseSettingTabPage::onToggleStabilization);
  connect(stabilization_, &StabilizationDock::directionStatusChanged, this, &BaseSettingTabPage::onToggleLockDirection);
  connect(stabilization_, &StabilizationDock::stabilizationTypeChanged, this,
          &BaseSettingTabPage::onStabilizationTypeChanged);
  connect(stitching_, &StitchingDock::offsetCalibration, this, &BaseSettingTabPage::calibrationClicked);
  connect(stitching_, &StitchingDock::offsetReset, this, &BaseSettingTabPage::resetClicked);
  connect(stitching_, &StitchingDock::dynamicStitchingToggled, this, &BaseSettingTabPage::dynamicStitchingToggled);
  connect(stitching_, &StitchingDock::imageFusionToggled, this, &BaseSettingTabPage::imageFusionToggled);
  connect(stitching_, &StitchingDock::skykitToggled, this, &BaseSettingTabPage::skykitToggled);
  connect(stitching_, &StitchingDock::optimizationTypeChanged, this, &BaseSettingTabPage::optimizationTypeChanged);
  connect(stitching_, &StitchingDock::lensCombinationChanged, this, &BaseSettingTabPage::lensCombinationChanged);
  connect(logo_, &LogoDock::logoEnabled, this, &BaseSettingTabPage::logoEnabled);
  connect(logo_, &LogoDock::logoPathChanged, this, &BaseSettingTabPage::logoPathChanged);
  connect(logo_, &LogoDock::logoSizeChanged, this, &BaseSettingTabPage::logoSizeChanged);
  connect(logo_, &LogoDock::logolocationChanged, this, &BaseSettingTabPage::logolocationChanged);
  connect(projection_, &ProjectionTypeDock::projectionTypeChanged, this, &BaseSettingTabPage::projectionTypeChanged);
  connect(dewarp_, &RadioButtonDewarpTypeDock::dewarpTypeChanged, this, &BaseSettingTabPage::OnDewarpTypeChanged);
}

void BaseSettingTabPage::updateForFile(bool enabled, const QString& path) {
  const auto meta = docks::metadataOf(path);
  const std::initializer_list<QWidget*> order{logo_, stabilization_, stitching_, projection_, dewarp_};
  // The return matters as much as the hiding: a dock's own updateForFile could show it again.
  if (meta && meta->IsSteadixOnline()) {
    for (QWidget* dock : order) dock->hide();
    return;
  }
  logo_->updateForFile(enabled, path);
  stabilization_->updateForFile(enabled, path);
  stitching_->updateForFile(enabled, path);
  projection_->updateForFile(enabled, path);
  dewarp_->updateForFile(enabled, path);
}

void BaseSettingTabPage::onToggleStabilization(bool checked) {
  const auto prefs = docks::currentPrefs();
  // With no current project the click is dropped: nothing is stored, committed or signalled.
  if (!prefs) return;
  prefs->setStabilization(checked);
  // Commit after the preference is written and before the signal, so that listeners find the new
  // value already in the project.
  docks::commitEdit();
  emit useStabilizationToggled(checked);
}

void BaseSettingTabPage::onToggleLockDirection(bool checked) {
  const auto prefs = docks::currentPrefs();
  if (!prefs) return;
  prefs->directional_lock = checked;
  docks::commitEdit();
  emit useLockDirectionToggled(checked);
}

void BaseSettingTabPage::OnDewarpTypeChanged(int index) {
  if (index < 0) return;
  const auto prefs = docks::currentPrefs();
  // A project without a dewarp holder has no dewarp type to change.
  if (!prefs || !prefs->dewarpType()) return;
  // Picking the type that is already stored makes no commit. For example, a click on button 2
  // while the holder's type is 2 ends here.
  if (prefs->dewarpType()->type() == index) return;
  prefs->selectItem(index);
  docks::commitEdit();
}

void BaseSettingTabPage::onStabilizationTypeChanged() {
  // Writes no preference itself; it commits the edit and then reports stabilization as switched
  // on, whatever type was chosen.
  docks::commitEdit();
  emit useStabilizationToggled(true);
}

void BaseSettingTabPage::paintEvent(QPaintEvent* event) {
  QWidget::paintEvent(event);
  // A plain QWidget subclass does not paint its style sheet background by itself, so it is drawn
  // here.
  docks::paintStyledBackground(this);
}

}  // namespace atelier
