/*
 * Offers the camera accessory used for stitching as four exclusive radio buttons whose ids are the
 * accessory codes. On a file change the footage decides whether the dock applies, the metadata
 * decides which buttons can be chosen, and the project's preferences decide which one is checked.
 * User clicks leave as currentButtonChanged; nothing is stored here.
 */
#include "docks/camera_accessory_dock.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QRadioButton>
#include <QVBoxLayout>

#include "docks/dock_support.h"
#include "docks/dock_tables.h"
#include "meta_data/corva_metadata.h"
#include "models/stitching_prefs.h"
#include "widgets/look.h"

namespace atelier {

CameraAccessoryDock::CameraAccessoryDock(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("CameraAccessoryDock"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  normal_ = new QRadioButton(tr("Normal"));
  normal_->setChecked(true);
  case_ = new QRadioButton(tr("Waterproof Case"));
  above_water_ = new QRadioButton(tr("Diving Shell(Above water)"));
  under_water_ = new QRadioButton(tr("Diving Shell(Under water)"));
  box_ = new QGroupBox(tr("Accessory Stitching"), this);
  box_->setObjectName(QStringLiteral("AccessoryStitching"));
  auto* inner = new QVBoxLayout(box_);
  inner->setContentsMargins(look::kDockGroupMargins);
  inner->setSpacing(8);
  group_ = new QButtonGroup(box_);
  group_->setExclusive(true);
  int kind = 0;
  // Ids follow the list order, from 0 for normal_ to 3 for under_water_. They are compared with
  // AccessoryOption values and the stored accessory, so reordering the list changes what a saved
  // number selects.
  for (QRadioButton* b : {normal_, case_, above_water_, under_water_}) {
    inner->addWidget(b);
    group_->addButton(b, kind++);
  }
  outer->addWidget(box_);
  // idClicked fires for user clicks only, so the setChecked calls in updateForFile do not come
  // back as edits.
  connect(group_, &QButtonGroup::idClicked, this, &CameraAccessoryDock::currentButtonChanged);
}

// Null for an id outside 0 to 3; callers test for it.
QRadioButton* CameraAccessoryDock::button(int kind) const { return qobject_cast<QRadioButton*>(group_->button(kind)); }

void CameraAccessoryDock::setSupportedAccessories(const std::vector<std::shared_ptr<AccessoryOption>>& entries) {
  // Start from all disabled, so that choices offered for the previous file do not linger.
  for (QAbstractButton* b : group_->buttons()) b->setEnabled(false);
  for (const auto& entry : entries) {
    if (!entry) continue;
    if (QRadioButton* b = button(entry->value)) {
      b->setEnabled(true);
      b->setText(entry->name);
    }
  }
}

void CameraAccessoryDock::updateForFile(bool enabled, const QString& path) {
  const auto meta = docks::metadataOf(path);
  const docks::FootageFacts facts = docks::footageFacts(enabled, path);
  if (!enabled || !meta || !facts.panoramic()) {
    hide();
    available_ = false;
    return;
  }
  // Without a camera type there is no accessory list to offer, so the dock also falls back to
  // Normal with the buttons disabled.
  if (!facts.hasCameraType) {
    hide();
    available_ = false;
    normal_->setEnabled(false);
    normal_->setChecked(true);
    for (QRadioButton* b : {case_, above_water_, under_water_}) b->setEnabled(false);
    return;
  }
  setSupportedAccessories(meta->GetAccessoryTypes());
  const auto prefs = docks::currentPrefs();
  if (!prefs) {
    available_ = false;
    return;
  }
  // A stored code with no button leaves the present selection alone.
  if (QRadioButton* b = button(prefs->accessory)) b->setChecked(true);
  available_ = docks::shown(docks::Shown::kAccessory, facts);
  setVisible(available_);
}

void CameraAccessoryDock::paintEvent(QPaintEvent* event) {
  QWidget::paintEvent(event);
  docks::paintStyledBackground(this);
}

}  // namespace atelier
