// Image buttons: push buttons that paint only an icon file, chosen from the
// button's state by a one-letter suffix on the icon's base path (a resource
// path such as ":/player/play"): the base alone is the normal look, "p"
// pressed, "h" hover, "d" disabled and "c" checked (which wins over the
// others).
//
// - CustomButton: the plain image button. It starts in the disabled look
//   while the widget itself is enabled (so a click still emits clicked());
//   setButtonDisabled() is the one way out of that look.
// - VolumeButton: reports hover and leave as signals and never shows its
//   hover look.
// - NewFeatureButton: an image button that a feature introduction can point
//   at.
#pragma once

#include <QPushButton>
#include <QString>

#include "widgets/feature_widget.h"

namespace atelier {

class CustomButton : public QPushButton {
  Q_OBJECT

 public:
  // The drawn states.
  enum State { Normal = 0, Pressed = 1, Hover = 2, Disabled = 3 };

  CustomButton(const QString& toolTip, const QString& iconBasePath, QWidget* parent = nullptr);
  explicit CustomButton(QWidget* parent = nullptr);

  void setButtonDisabled(bool disabled);
  void setIconPath(const QString& path);
  QString iconPath() const { return iconBasePath_; }
  // The icon file the next paint draws.
  QString currentIconFile() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void enterEvent(QEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  int state_ = Disabled;
  bool pressed_ = false;
  QString iconBasePath_;
};

class VolumeButton : public CustomButton {
  Q_OBJECT

 public:
  VolumeButton(const QString& toolTip, const QString& iconBasePath, QWidget* parent = nullptr);

 signals:
  void MouseHover();
  void MouseLeave();

 protected:
  void enterEvent(QEvent* event) override;
  void leaveEvent(QEvent* event) override;
};

// Two QObject bases: Qt's meta-object belongs to the button, so the class has
// no Q_OBJECT of its own; reach the introduction's side through
// static_cast<FeatureWidget*>.
class NewFeatureButton : public CustomButton, public FeatureWidget {
 public:
  NewFeatureButton(const QString& toolTip, const QString& iconBasePath, QWidget* parent);

  void showWidget() override;
  // Maps through the parent widget, which the button must have.
  QPoint mapPositionTo(QWidget* target) override;
  QPoint widgetPos() override;
  int widgetWidth() override;
  int widgetHeight() override;
};

}  // namespace atelier
