#include "widgets/small_controls.h"

#include <QKeyEvent>
#include <QListWidget>
#include <QPainter>
#include <QWheelEvent>
#include <QWidget>

ComboBox::ComboBox(QWidget* parent) : QComboBox(parent), list_(new QListWidget(this)) {
  list_->setStyleSheet("background-color: black;");
  setModel(list_->model());
  setView(list_);
}

void ComboBox::wheelEvent(QWheelEvent* event) { event->accept(); }

Line::Line(QQuickItem* parent) : QQuickPaintedItem(parent) { setWidth(1); }

void Line::setColor(const QColor& color) {
  color_ = color;
  update();
}

void Line::paint(QPainter* painter) {
  painter->setPen(QPen(color_, 1, Qt::SolidLine));
  painter->drawLine(QPointF(0, 0), QPointF(0, height()));
}

namespace atelier {

CustomDoubleSpinBox::CustomDoubleSpinBox(QWidget* parent) : QDoubleSpinBox(parent) {}

void CustomDoubleSpinBox::keyReleaseEvent(QKeyEvent* event) {
  QDoubleSpinBox::keyReleaseEvent(event);
  if (event->key() == Qt::Key_Backspace) event->accept();
}

CustomStyleProxy::CustomStyleProxy(QStyle* base) : QProxyStyle(base) {}

int CustomStyleProxy::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const {
  if (metric == PM_SmallIconSize) return 20;
  return QProxyStyle::pixelMetric(metric, option, widget);
}

QmlView::QmlView(QObject* parent) : QObject(parent) {}

QPoint QmlView::pos() const {
  const auto* view = qobject_cast<const QWidget*>(parent());
  return view ? view->mapToGlobal(QPoint(0, 0)) : QPoint();
}

}  // namespace atelier
