#include "widgets/small_controls.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QStyleOptionSpinBox>
#include <QWheelEvent>
#include <QWidget>
#include <algorithm>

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

namespace {

// A wide rectangle to measure what a style takes from it.
constexpr int kProbeWidth = 1000;

}  // namespace

int lineEditWidthForText(const QLineEdit* edit, const QString& text) {
  const_cast<QLineEdit*>(edit)->ensurePolished();  // the style sheet's font, border and padding
  QStyleOptionFrame option;
  option.initFrom(edit);
  option.rect = QRect(0, 0, kProbeWidth, std::max(edit->height(), edit->sizeHint().height()));
  option.lineWidth = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit) : 0;
  option.midLineWidth = 0;
  option.state |= QStyle::State_Sunken;
  const QRect contents = edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit);
  const QMargins margins = edit->textMargins();
  return edit->fontMetrics().horizontalAdvance(text) + 1 + 2 * 2 + margins.left() + margins.right() +
         (kProbeWidth - contents.width());
}

CustomDoubleSpinBox::CustomDoubleSpinBox(QWidget* parent) : QDoubleSpinBox(parent) {}

void CustomDoubleSpinBox::setWidestText(const QString& text) {
  widest_ = text;
  updateGeometry();
}

// The edit field's share of the box comes from the style (the arrows, the
// frame and padding of the style sheet); the line edit in it needs the rest.
int CustomDoubleSpinBox::widthForText(const QString& text) const {
  const_cast<CustomDoubleSpinBox*>(this)->ensurePolished();
  QStyleOptionSpinBox option;
  initStyleOption(&option);
  option.rect = QRect(0, 0, kProbeWidth, std::max(height(), QDoubleSpinBox::sizeHint().height()));
  const QRect field = style()->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxEditField, this);
  return lineEditWidthForText(lineEdit(), text) + (kProbeWidth - field.width());
}

QSize CustomDoubleSpinBox::sizeHint() const {
  QSize hint = QDoubleSpinBox::sizeHint();
  if (!widest_.isEmpty()) hint.setWidth(std::max(hint.width(), widthForText(widest_)));
  return hint;
}

QSize CustomDoubleSpinBox::minimumSizeHint() const {
  QSize hint = QDoubleSpinBox::minimumSizeHint();
  if (!widest_.isEmpty()) hint.setWidth(std::max(hint.width(), widthForText(widest_)));
  return hint;
}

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
