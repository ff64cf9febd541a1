// CustomComboBox: an image button whose click opens a menu of icon items (a
// second click on the button, Escape or a choice closes it); the chosen
// item's icon path becomes the button's base path (so each item icon needs
// its "p", "h", "d" and "c" variants too). AutoHideMenu is a menu that closes
// when the mouse leaves it (the volume slider's); the combo box's menu stays
// while the mouse moves over it to an item.
#pragma once

#include <QMenu>

#include "widgets/custom_button.h"

class QAction;

namespace atelier {

class AutoHideMenu : public QMenu {
  Q_OBJECT

 public:
  explicit AutoHideMenu(QWidget* parent = nullptr);
  // Off: the menu stays open when the mouse leaves it.
  void setClosesOnLeave(bool on) { closes_on_leave_ = on; }

 protected:
  void leaveEvent(QEvent* event) override;

 private:
  bool closes_on_leave_ = true;
};

class CustomComboBox : public VolumeButton {
  Q_OBJECT

 public:
  CustomComboBox(const QString& toolTip, const QString& iconBasePath, QWidget* parent = nullptr);

  void addItem(const QString& iconPath, const QString& text);
  // Chooses the item at index, as the menu would; outside the items nothing
  // happens.
  void setCurrentIndex(int index);
  void clear();
  // The item's position, or the item count for an action not in the menu.
  int indexOf(QAction* action) const;
  AutoHideMenu* itemMenu() const { return menu_; }

 signals:
  void selectedItemChanged(int index);

 private slots:
  void OnSelectedItemChanged();

 private:
  AutoHideMenu* menu_;
};

}  // namespace atelier
