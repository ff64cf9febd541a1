// Small building blocks of the docks, dialogs and timeline.
//
// ComboBox: a combo box with a black drop-down list that ignores the mouse
// wheel (a wheel turn changes neither its item nor a surrounding scroll area).
// atelier::CustomDoubleSpinBox: keeps Backspace releases to itself, so they
// never reach a window shortcut; given its widest text, it asks for the
// width that shows that text whole.
// atelier::lineEditWidthForText: the width a line edit needs to show a text
// whole.
// atelier::CustomStyleProxy: the application style, with 20-pixel small icons.
// atelier::QmlView: tells QML where its view widget (its parent) sits on the
// screen.
// atelier::ScenePhasePaintedItem: a painted item of the QML timeline that
// shows alike on both scene-graph backends, where it lies between pixels too.
// Line: the QML timeline's one-pixel vertical line in a colour.
#pragma once

#include <QColor>
#include <QComboBox>
#include <QImage>
#include <QDoubleSpinBox>
#include <QPoint>
#include <QProxyStyle>
#include <QQuickPaintedItem>

class QLineEdit;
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

namespace atelier {

// The OpenGL scene graph shows a painted item's picture where the item lies,
// sampled linearly between its pixels: the play-head, 11 px wide and
// centred on its time, lies half a pixel aside, and its line shows half on
// each of two pixels, over the hover line on one of them. The software scene
// graph puts the picture at the nearest whole pixel (halves to the right),
// where the play-head's line would hide the hover line whole. On that
// backend the item draws what the rounding leaves out itself: its shape
// sampled as the OpenGL backend samples it (linearly, edges held) at the
// item's place in the scene, drawn anew when that place moves within a pixel.
class ScenePhasePaintedItem : public QQuickPaintedItem {
  Q_OBJECT

 public:
  explicit ScenePhasePaintedItem(QQuickItem* parent = nullptr);
  void paint(QPainter* painter) final;
  // The shape as the OpenGL backend shows it with the item's top left
  // corner a fraction (each in [-0.5, 0.5)) of a pixel beyond the corner of
  // the picture: each pixel the linear mix of the shape's four nearest to
  // where the pixel's centre falls on it, the edges held.
  static QImage sampledAt(const QImage& shape, QPointF fraction);

 protected:
  // The item's own drawing, in the item's coordinates.
  virtual void paintShape(QPainter* painter) = 0;
  void itemChange(ItemChange change, const ItemChangeData& value) override;

 private:
  bool softwareSceneGraph() const;
  // What the software scene graph's whole-pixel placement leaves out of the
  // item's place in the scene.
  QPointF sceneFraction() const;
  void followSceneFraction();

  QPointF painted_fraction_;
  QMetaObject::Connection synchronizing_;
};

}  // namespace atelier

class Line : public atelier::ScenePhasePaintedItem {
  Q_OBJECT
  Q_PROPERTY(QColor color READ color WRITE setColor)

 public:
  explicit Line(QQuickItem* parent = nullptr);
  QColor color() const { return color_; }
  void setColor(const QColor& color);

 protected:
  void paintShape(QPainter* painter) override;

 private:
  QColor color_;
};

namespace atelier {

// As the line edit's paint code lays its text out: the text, the cursor, the
// 2 pixels kept beside the text on each side, the text margins and what its
// style takes (frame, border, padding of the style sheet).
int lineEditWidthForText(const QLineEdit* edit, const QString& text);

class CustomDoubleSpinBox : public QDoubleSpinBox {
  Q_OBJECT

 public:
  explicit CustomDoubleSpinBox(QWidget* parent = nullptr);
  // The widest text the box is expected to show ("-360.0"); its size hints
  // are at least as wide as that text needs. Empty: the spin box's own.
  void setWidestText(const QString& text);
  // The box's width that shows the text whole in its edit field.
  int widthForText(const QString& text) const;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void keyReleaseEvent(QKeyEvent* event) override;

 private:
  QString widest_;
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
