/*
 * A button that opens a menu of icons and takes on the picture of the chosen one. A click on an
 * item and setCurrentIndex both go through QAction::triggered to OnSelectedItemChanged, which
 * swaps the button's icon path and emits the index.
 */
#include "widgets/custom_combo_box.h"

#include <QAction>

namespace atelier {

AutoHideMenu::AutoHideMenu(QWidget* parent) : QMenu(parent) {}

void AutoHideMenu::leaveEvent(QEvent* event) {
  QMenu::leaveEvent(event);
  if (closes_on_leave_) close();
}

CustomComboBox::CustomComboBox(const QString& toolTip, const QString& iconBasePath, QWidget* parent)
    : VolumeButton(toolTip, iconBasePath, parent), menu_(new AutoHideMenu(this)) {
  menu_->setObjectName("combo_box_menu");
  menu_->setClosesOnLeave(false);
  // The button's press opens the menu; a press on the button while it is
  // open closes it (the menu's own rule for a press outside it).
  setMenu(menu_);
  // The open menu takes the mouse release, so the button would stay in its pressed look; closing
  // the menu resets it.
  connect(menu_, &QMenu::aboutToHide, this, [this] { setButtonDisabled(false); });
}

void CustomComboBox::addItem(const QString& iconPath, const QString& text) {
  auto* item = new QAction(QIcon(iconPath), text, menu_);
  // The path kept here becomes the button's base path, to which currentIconFile adds its letters.
  item->setData(iconPath);
  menu_->addAction(item);
  connect(item, &QAction::triggered, this, &CustomComboBox::OnSelectedItemChanged);
}

void CustomComboBox::setCurrentIndex(int index) {
  const QList<QAction*> items = menu_->actions();
  if (index < 0 || index >= items.size()) return;
  // Emits selectedItemChanged even when the item is already the chosen one.
  items[index]->trigger();
}

void CustomComboBox::clear() { menu_->clear(); }

int CustomComboBox::indexOf(QAction* action) const {
  const QList<QAction*> items = menu_->actions();
  const int at = items.indexOf(action);
  return at < 0 ? items.size() : at;
}

void CustomComboBox::OnSelectedItemChanged() {
  auto* item = qobject_cast<QAction*>(sender());
  if (item == nullptr) return;
  setIconPath(item->data().toString());
  emit selectedItemChanged(indexOf(item));
}

}  // namespace atelier
