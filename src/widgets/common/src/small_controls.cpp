#include "widgets/small_controls.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QStyleOptionSpinBox>
#include <QWheelEvent>
#include <QWidget>
#include <algorithm>
#include <cmath>

ComboBox::ComboBox(QWidget* parent) : QComboBox(parent), list_(new QListWidget(this)) {
  list_->setStyleSheet("background-color: black;");
  setModel(list_->model());
  setView(list_);
}

void ComboBox::wheelEvent(QWheelEvent* event) { event->accept(); }

namespace atelier {

ScenePhasePaintedItem::ScenePhasePaintedItem(QQuickItem* parent) : QQuickPaintedItem(parent) {}

bool ScenePhasePaintedItem::softwareSceneGraph() const {
  QQuickWindow* scene = window();
  QSGRendererInterface* renderer = scene ? scene->rendererInterface() : nullptr;
  return renderer && renderer->graphicsApi() == QSGRendererInterface::Software;
}

QPointF ScenePhasePaintedItem::sceneFraction() const {
  const QPointF at = mapToScene(QPointF(0, 0));
  return at - QPointF(std::floor(at.x() + 0.5), std::floor(at.y() + 0.5));
}

void ScenePhasePaintedItem::itemChange(ItemChange change, const ItemChangeData& value) {
  if (change == ItemSceneChange) {
    disconnect(synchronizing_);
    // Each frame, before the scene graph takes the items' changes: a move
    // of the item or of what holds it (a scroll) within a pixel asks for the
    // picture anew in this frame. Nothing moved, nothing is drawn.
    if (value.window)
      synchronizing_ = connect(value.window, &QQuickWindow::beforeSynchronizing, this,
                               &ScenePhasePaintedItem::followSceneFraction, Qt::DirectConnection);
  }
  QQuickPaintedItem::itemChange(change, value);
}

void ScenePhasePaintedItem::followSceneFraction() {
  if (!softwareSceneGraph()) {
    disconnect(synchronizing_);
    return;
  }
  if (sceneFraction() != painted_fraction_) update();
}

void ScenePhasePaintedItem::paint(QPainter* painter) {
  painted_fraction_ = QPointF();
  if (!softwareSceneGraph()) {
    paintShape(painter);
    return;
  }
  painted_fraction_ = sceneFraction();
  if (painted_fraction_.isNull() || width() < 1 || height() < 1) {
    paintShape(painter);
    return;
  }
  const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
  QImage shape(QSize(std::lround(width() * ratio), std::lround(height() * ratio)),
               QImage::Format_ARGB32_Premultiplied);
  shape.setDevicePixelRatio(ratio);
  shape.fill(Qt::transparent);
  {
    QPainter own(&shape);
    own.setRenderHints(painter->renderHints());
    paintShape(&own);
  }
  painter->drawImage(QPointF(0, 0), sampledAt(shape, painted_fraction_ * ratio));
}

QImage ScenePhasePaintedItem::sampledAt(const QImage& shape, QPointF fraction) {
  const QImage from = shape.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  QImage out(from.size(), QImage::Format_ARGB32_Premultiplied);
  out.setDevicePixelRatio(from.devicePixelRatio());
  const int w = from.width();
  const int h = from.height();
  // A pixel's centre falls a fraction back on the shape: between its own
  // pixel and the one before it (a fraction above 0) or after it (below 0).
  const auto taps = [](double f, int& step, double& near) {
    step = f > 0 ? -1 : 1;
    near = 1.0 - std::abs(f);
  };
  int stepX = 1, stepY = 1;
  double nearX = 1, nearY = 1;
  taps(fraction.x(), stepX, nearX);
  taps(fraction.y(), stepY, nearY);
  const double weight[4] = {nearX * nearY, (1 - nearX) * nearY, nearX * (1 - nearY), (1 - nearX) * (1 - nearY)};
  for (int y = 0; y < h; ++y) {
    const int y2 = std::clamp(y + stepY, 0, h - 1);
    const auto* row = reinterpret_cast<const QRgb*>(from.constScanLine(y));
    const auto* row2 = reinterpret_cast<const QRgb*>(from.constScanLine(y2));
    auto* target = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < w; ++x) {
      const int x2 = std::clamp(x + stepX, 0, w - 1);
      const QRgb p[4] = {row[x], row[x2], row2[x], row2[x2]};
      int channel[4];
      for (int c = 0; c < 4; ++c) {
        const int shift = 24 - 8 * c;
        double sum = 0;
        for (int i = 0; i < 4; ++i) sum += weight[i] * ((p[i] >> shift) & 0xff);
        channel[c] = std::clamp(static_cast<int>(std::lround(sum)), 0, 255);
      }
      target[x] = qRgba(channel[1], channel[2], channel[3], channel[0]);
    }
  }
  return out;
}

}  // namespace atelier

Line::Line(QQuickItem* parent) : atelier::ScenePhasePaintedItem(parent) { setWidth(1); }

void Line::setColor(const QColor& color) {
  color_ = color;
  update();
}

void Line::paintShape(QPainter* painter) {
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
