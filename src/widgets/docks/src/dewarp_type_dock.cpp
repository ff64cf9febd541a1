/*
 * Two ways to pick a dewarp type: a labelled combo box placed into a caller's layout, and a dock
 * of radio buttons that follows the current file and project. Both key their entries by the dewarp
 * code rather than by position, and take the names from the shared dewarp table. The radio dock
 * also listens to the project's preferences, so a type changed elsewhere moves its selection.
 */
#include "docks/dewarp_type_dock.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QPointer>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>

#include "docks/dock_support.h"
#include "docks/dock_tables.h"
#include "models/stitching_prefs.h"
#include "utilities/presets.h"

namespace atelier {

ComboBoxDewarpTypeDock::ComboBoxDewarpTypeDock(QLayout* layout) {
  label_ = new QLabel(QObject::tr("Dewarp type: "));
  label_->setObjectName(QStringLiteral("dewarp_type_label"));
  label_->setFixedSize(120, 25);
  label_->setAlignment(Qt::AlignRight);
  box_ = new QComboBox;
  box_->setObjectName(QStringLiteral("dewarp_type_box"));
  box_->setMinimumHeight(25);
  // Filled before the connect below, so the first fill raises no change signal.
  setSupportedTypes({4, 0, 1, 2, 3});
  connect(box_, qOverload<int>(&QComboBox::currentIndexChanged), this, &DewarpTypeDock::dewarpTypeChanged);
  // Label and box are created without a parent; adding them to a layout installed on a widget
  // gives them that widget as parent.
  layout->addWidget(label_);
  layout->addWidget(box_);
}

void ComboBoxDewarpTypeDock::setVisible(bool visible) {
  label_->setVisible(visible);
  box_->setVisible(visible);
}

void ComboBoxDewarpTypeDock::setSupportedTypes(std::vector<int> types) {
  box_->clear();
  types.erase(std::unique(types.begin(), types.end()), types.end());
  for (int code : types) addTypeItem(code);
}

// Looks the code up in the item data. A code that is not in the list leaves the selection as it
// was.
void ComboBoxDewarpTypeDock::setCurrentType(int type) {
  for (int i = 0; i < box_->count(); ++i) {
    if (box_->itemData(i, Qt::UserRole).toInt() == type) {
      box_->setCurrentIndex(i);
      return;
    }
  }
}

// Rows and codes differ: with the initial list, row 0 holds code 4 and row 1 holds code 0. An
// empty box answers 0, which is also a valid code.
int ComboBoxDewarpTypeDock::currentType() {
  if (box_->count() == 0) return 0;
  return box_->currentData(Qt::UserRole).toInt();
}

void ComboBoxDewarpTypeDock::addTypeItem(int code) {
  const QString name = docks::dewarpTypeName(code);
  // Codes without a name get no row, so the box may hold fewer rows than the codes passed in.
  if (name.isEmpty()) return;
  box_->addItem(name, QVariant(code));
}

RadioButtonDewarpTypeDock::RadioButtonDewarpTypeDock(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("PlayRateDock"));
  auto* inner = new QVBoxLayout;
  box_ = new QGroupBox(tr("Dewarp type"));
  docks::layOutDock(this, box_, inner);
  // layout() exists only once layOutDock has run, so the group, which it owns, must be created
  // after that call.
  group_ = new QButtonGroup(layout());
  group_->setExclusive(true);
  for (int code : docks::dewarpButtonOrder()) {
    auto* button = new QRadioButton(docks::dewarpTypeName(code));
    inner->addWidget(button);
    group_->addButton(button, code);
  }
  connect(group_, &QButtonGroup::idClicked, this, &RadioButtonDewarpTypeDock::dewarpTypeChanged);
}

QRadioButton* RadioButtonDewarpTypeDock::button(int code) const {
  return qobject_cast<QRadioButton*>(group_->button(code));
}

void RadioButtonDewarpTypeDock::setCurrentType(int type) {
  // Code 5 has a name in the table but no button, hence the upper limit of 4.
  if (type < 0 || type > 4) return;
  if (QRadioButton* b = button(type)) b->setChecked(true);
}

void RadioButtonDewarpTypeDock::updateForFile(bool enabled, const QString& path) {
  const docks::FootageFacts facts = docks::footageFacts(enabled, path);
  // The same footage conditions stand in the dewarpType rule of the visibility table; change both
  // together.
  if (!facts.enabled || !facts.hasMetadata || (facts.mediaCode != 2 && facts.mediaCode != 4) ||
      !(facts.wide && (facts.video || facts.raw)) || facts.steadixOnline) {
    hide();
    return;
  }
  const auto prefs = docks::currentPrefs();
  if (!prefs) return;
  const auto holder = prefs->dewarpType();
  // A project without a dewarp holder offers no dewarp choice.
  if (!holder) {
    hide();
    return;
  }
  const std::vector<int> supported = holder->supportedTypes();
  for (QAbstractButton* b : group_->buttons()) {
    const int id = group_->id(b);
    // Unsupported types are hidden rather than disabled. With supported codes {1, 2}, only the
    // buttons with ids 1 and 2 remain.
    b->setVisible(std::find(supported.begin(), supported.end(), id) != supported.end());
  }
  setCurrentType(holder->type());
  // The listener can outlive the dock, so it checks a QPointer first. It holds the preferences
  // weakly because a strong pointer kept inside their own listener would stop them from ever being
  // freed.
  QPointer<RadioButtonDewarpTypeDock> self(this);
  const std::weak_ptr<StitchingPrefs> weak = prefs;
  prefs->addListener([self, weak](int kind) {
    if (kind != StitchingPrefs::kDewarpChanged || !self) return;
    const auto p = weak.lock();
    if (p && p->dewarpType()) self->setCurrentType(p->dewarpType()->type());
  });
  show();
}

void RadioButtonDewarpTypeDock::paintEvent(QPaintEvent* event) {
  QWidget::paintEvent(event);
  docks::paintStyledBackground(this);
}

}  // namespace atelier
