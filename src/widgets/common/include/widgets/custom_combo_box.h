// CustomComboBox: an image button that opens a menu of icon items while it is
// hovered; the chosen item's icon path becomes the button's base path (so
// each item icon needs its "p", "h", "d" and "c" variants too). The menu is an
// AutoHideMenu, which closes when the mouse leaves it.
#pragma once

#include <QMenu>

#include "widgets/custom_button.h"

class QAction;

namespace atelier {

class AutoHideMenu : public QMenu {
  Q_OBJECT

 public:
  explicit AutoHideMenu(QWidget* parent = nullptr);

 protected:
  void leaveEvent(QEvent* event) override;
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
