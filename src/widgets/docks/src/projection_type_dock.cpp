/*
 * Lets the user choose the projection for media with code 0 and stores it in the stitching
 * preferences. updateForFile refills the list and selects the stored value; a different choice by
 * the user is saved, committed and then signalled. current_ holds the value in force and keeps a
 * mere reload from counting as an edit.
 */
#include "docks/projection_type_dock.h"

#include <QGroupBox>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "docks/dock_support.h"
#include "docks/dock_tables.h"
#include "models/stitching_prefs.h"
#include "utilities/helpers.h"
#include "widgets/small_controls.h"

namespace atelier {

ProjectionTypeDock::ProjectionTypeDock(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("ProjectTypeDock"));
  group_ = new QGroupBox(tr("Projection Type"), this);
  box_ = new ComboBox(this);
  box_->setFixedHeight(24);
  auto* inner = new QVBoxLayout;
  inner->addWidget(box_);
  docks::layOutDock(this, group_, inner);
  connect(box_, qOverload<int>(&QComboBox::currentIndexChanged), this,
          &ProjectionTypeDock::onCurrentProjectionTypeChanged);
}

void ProjectionTypeDock::updateForFile(bool enabled, const QString& path) {
  const docks::FootageFacts f = docks::footageFacts(enabled, path);
  if (!f.enabled || !f.hasMetadata || f.mediaCode != 0) {
    hide();
    return;
  }
  {
    // Clearing and filling the box changes its index several times, and the slot must not take
    // those steps for choices.
    const QSignalBlocker blocker(box_);
    box_->clear();
    names_ = util::Helpers::stereoLayoutNames(true);
    for (auto it = names_.cbegin(); it != names_.cend(); ++it) {
      // Raw files are offered just the entries with keys 1 and 2.
      if (f.raw && it.key() != 1 && it.key() != 2) continue;
      box_->addItem(it.value(), it.key());
    }
  }
  const auto prefs = docks::currentPrefs();
  if (!prefs) return;
  // Must be set before the text is selected. Signals are active again, so the slot runs, finds its
  // key equal to current_ and returns without an edit.
  current_ = static_cast<int>(prefs->projection);
  box_->setCurrentText(names_.value(current_));
  show();
}

void ProjectionTypeDock::onCurrentProjectionTypeChanged(int index) {
  // Reads the key stored with the item, because a filtered list makes index and key differ.
  const int key = box_->itemData(index, Qt::UserRole).toInt();
  if (key == current_) return;
  const auto prefs = docks::currentPrefs();
  if (!prefs) return;
  prefs->projection = static_cast<uint32_t>(key);
  current_ = key;
  docks::commitEdit();
  emit projectionTypeChanged();
}

void ProjectionTypeDock::paintEvent(QPaintEvent* event) {
  QWidget::paintEvent(event);
  docks::paintStyledBackground(this);
}

}  // namespace atelier
