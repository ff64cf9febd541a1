/*
 * Paints push buttons wholly from picture files, one per look, instead of the style's button. The
 * mouse, enter and leave handlers keep state_, and paintEvent loads the file that currentIconFile
 * names for it. VolumeButton reports hovering by signals instead, and NewFeatureButton tells
 * listeners when it is shown and gives its place.
 */
#include "widgets/custom_button.h"

#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

#include "widgets/widget_resources.h"

namespace atelier {

CustomButton::CustomButton(const QString& toolTip, const QString& iconBasePath, QWidget* parent)
    : QPushButton(parent), iconBasePath_(iconBasePath) {
  initWidgetResources();
  setAttribute(Qt::WA_TranslucentBackground);
  setWindowFlag(Qt::FramelessWindowHint);
  setCursor(Qt::PointingHandCursor);
  setToolTip(toolTip);
}

CustomButton::CustomButton(QWidget* parent) : QPushButton(parent) { initWidgetResources(); }

// Use this rather than setDisabled, which leaves state_ and so the picture as they were. Dropping
// pressed_ keeps a late release from setting Normal over Disabled.
void CustomButton::setButtonDisabled(bool disabled) {
  pressed_ = false;
  setDisabled(disabled);
  state_ = disabled ? Disabled : Normal;
  update();
}

void CustomButton::setIconPath(const QString& path) {
  iconBasePath_ = path;
  update();
}

QString CustomButton::currentIconFile() const {
  // The checked picture wins over each state, Disabled included. For a base path "play", hovering
  // gives "playh".
  if (isChecked()) return iconBasePath_ + "c";
  switch (state_) {
    case Pressed: return iconBasePath_ + "p";
    case Hover: return iconBasePath_ + "h";
    case Disabled: return iconBasePath_ + "d";
    default: return iconBasePath_;
  }
}

void CustomButton::paintEvent(QPaintEvent*) {
  // Loaded at every paint; a missing file draws nothing.
  const QPixmap icon(currentIconFile());
  if (icon.isNull()) return;
  QPainter painter(this);
  painter.drawPixmap(rect(), icon, icon.rect());
}

void CustomButton::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && state_ != Disabled) {
    pressed_ = true;
    state_ = Pressed;
    update();
  }
  QPushButton::mousePressEvent(event);
}

void CustomButton::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && pressed_) {
    // Done before the base handler, which emits clicked: a slot that calls setButtonDisabled(true)
    // would otherwise have its Disabled overwritten by Normal.
    pressed_ = false;
    state_ = Normal;
    update();
  }
  QPushButton::mouseReleaseEvent(event);
}

void CustomButton::enterEvent(QEvent* event) {
  // Qt sends enter events to disabled widgets too; the test keeps their picture.
  if (state_ != Disabled) {
    pressed_ = false;
    state_ = Hover;
    update();
  }
  QPushButton::enterEvent(event);
}

void CustomButton::leaveEvent(QEvent* event) {
  if (state_ != Disabled) {
    pressed_ = false;
    state_ = Normal;
    update();
  }
  QPushButton::leaveEvent(event);
}

VolumeButton::VolumeButton(const QString& toolTip, const QString& iconBasePath, QWidget* parent)
    : CustomButton(toolTip, iconBasePath, parent) {
  setAttribute(Qt::WA_MouseTracking);
}

// Skips CustomButton's handler, so state_ does not become Hover and the picture stays.
void VolumeButton::enterEvent(QEvent* event) {
  if (isEnabled()) emit MouseHover();
  QPushButton::enterEvent(event);
}

void VolumeButton::leaveEvent(QEvent* event) {
  if (isEnabled()) emit MouseLeave();
  QPushButton::leaveEvent(event);
}

NewFeatureButton::NewFeatureButton(const QString& toolTip, const QString& iconBasePath, QWidget* parent)
    : CustomButton(toolTip, iconBasePath, parent) {}

void NewFeatureButton::showWidget() {
  show();
  // Laid out now, so that what listens hears of the place it shows at.
  if (QWidget* parent = parentWidget())
    if (QLayout* layout = parent->layout()) layout->activate();
  emit widgetShow();
}

// The position is relative to the parent, so the way to the target leads through screen
// coordinates. Needs a parent and a target.
QPoint NewFeatureButton::mapPositionTo(QWidget* target) {
  return target->mapFromGlobal(parentWidget()->mapToGlobal(widgetPos()));
}

QPoint NewFeatureButton::widgetPos() { return pos(); }

int NewFeatureButton::widgetWidth() { return width(); }

int NewFeatureButton::widgetHeight() { return height(); }

}  // namespace atelier
