/*
 * Shows a picture, or a black disc without one, cut to a circle inside a ring that tells selection
 * and hovering. The setters and mouse handlers change flags or the stored picture and ask for an
 * update; paintEvent then draws from that state. A left press selects and reports data_, while
 * deselecting is left to setSelected, which emits nothing.
 */
#include "widgets/circle_label.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOption>

#include "utilities/logo_picture.h"
#include "widgets/look.h"

namespace atelier {

CircleLabel::CircleLabel(int radius, QWidget* parent)
    : QLabel(parent), radius_(radius), diameter_(2 * radius), canvas_(diameter_, diameter_) {
  canvas_.fill(Qt::transparent);
  setCursor(Qt::PointingHandCursor);
  setFixedSize(diameter_, diameter_);
}

void CircleLabel::setSelected(bool selected) {
  selected_ = selected;
  update();
}

void CircleLabel::setImage(const QString& path) {
  if (path.isEmpty()) return;
  setImage(util::readLogoPicture(path, diameter_));
}

void CircleLabel::setImage(const QImage& image) {
  if (image.isNull()) return;
  image_ = QPixmap::fromImage(
      image.scaled(diameter_, diameter_, Qt::KeepAspectRatio, Qt::SmoothTransformation));
  update();
}

void CircleLabel::paintEvent(QPaintEvent* event) {
  QLabel::paintEvent(event);
  const QRect square(0, 0, diameter_, diameter_);
  QPainterPath circle;
  circle.addEllipse(square);
  QPainter painter(this);
  painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
  if (image_.isNull()) {
    painter.setBrush(Qt::black);
    painter.setPen(Qt::NoPen);
    painter.setClipPath(circle);
    painter.drawEllipse(square);
  } else {
    {
      // This painter must end before canvas_ is drawn on the label, hence the inner block.
      QPainter onCanvas(&canvas_);
      onCanvas.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
      onCanvas.setClipPath(circle);
      onCanvas.drawPixmap(0, 0, image_);
    }
    painter.setClipPath(circle);
    painter.drawPixmap(square, canvas_);
  }
  painter.setClipping(false);
  painter.setBrush(Qt::transparent);
  const QRgb ring = selected_ ? look::kAccent : hovered_ ? look::kGrey35 : look::kGrey80;
  painter.setPen(QPen(look::color(ring), 2, Qt::SolidLine));
  // A pen 2 wide on radius_ - 1 stays inside the widget: for a radius of 20 it covers 18 to 20.
  painter.drawEllipse(QPointF(radius_, radius_), radius_ - 1, radius_ - 1);

  QStyleOption option;
  option.initFrom(this);
  style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}

void CircleLabel::mousePressEvent(QMouseEvent* event) {
  if (!selectable_) return;
  if (event->button() == Qt::LeftButton) {
    // Set before the signal, so a slot that calls setSelected(false) has the last word.
    selected_ = true;
    emit selectdStateChanged(data_);
  }
  update();
}

void CircleLabel::mouseDoubleClickEvent(QMouseEvent* event) {
  // The base handler calls mousePressEvent, so a left double click on a selectable label emits
  // selectdStateChanged again before doubleClicked.
  QLabel::mouseDoubleClickEvent(event);
  emit doubleClicked();
}

void CircleLabel::enterEvent(QEvent* event) {
  hovered_ = true;
  update();
  QLabel::enterEvent(event);
}

void CircleLabel::leaveEvent(QEvent* event) {
  hovered_ = false;
  update();
  QLabel::leaveEvent(event);
}

}  // namespace atelier
