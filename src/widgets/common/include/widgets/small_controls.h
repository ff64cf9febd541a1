// Small building blocks of the docks, dialogs and timeline.
//
// ComboBox: a combo box with a black drop-down list that ignores the mouse
// wheel (a wheel turn changes neither its item nor a surrounding scroll area).
// atelier::CustomDoubleSpinBox: keeps Backspace releases to itself, so they
// never reach a window shortcut.
// atelier::CustomStyleProxy: the application style, with 20-pixel small icons.
// atelier::QmlView: tells QML where its view widget (its parent) sits on the
// screen.
// Line: the QML timeline's one-pixel vertical line in a colour.
#pragma once

#include <QColor>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QPoint>
#include <QProxyStyle>
#include <QQuickPaintedItem>

class QListWidget;

class ComboBox : public QComboBox {
  Q_OBJECT

 public:
  explicit ComboBox(QWidget* parent = nullptr);
  QListWidget* list() const { return list_; }

 protected:
  void wheelEvent(QWheelEvent* event) override;

 private:
  QListWidget* list_;
};

class Line : public QQuickPaintedItem {
  Q_OBJECT
  Q_PROPERTY(QColor color READ color WRITE setColor)

 public:
  explicit Line(QQuickItem* parent = nullptr);
  QColor color() const { return color_; }
  void setColor(const QColor& color);
  void paint(QPainter* painter) override;

 private:
  QColor color_;
};

namespace atelier {

class CustomDoubleSpinBox : public QDoubleSpinBox {
  Q_OBJECT

 public:
  explicit CustomDoubleSpinBox(QWidget* parent = nullptr);

 protected:
  void keyReleaseEvent(QKeyEvent* event) override;
};

class CustomStyleProxy : public QProxyStyle {
  Q_OBJECT

 public:
  // A null base wraps the platform's default style.
  explicit CustomStyleProxy(QStyle* base = nullptr);
  int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                  const QWidget* widget = nullptr) const override;
};

class QmlView : public QObject {
  Q_OBJECT
  Q_PROPERTY(QPoint pos READ pos)

 public:
  // The parent must be the view widget.
  explicit QmlView(QObject* parent);
  // The view widget's top-left corner on the screen.
  QPoint pos() const;
};

}  // namespace atelier
