// The player's engine widget with the Seekline box.
#include "widgets/rendering_widget.h"

#include <QEvent>
#include <QKeyEvent>
#include <QPainter>

namespace atelier {

RenderingWidget::RenderingWidget(QWidget* parent, Qt::WindowFlags flags)
    : Oryol::OryolWidget(parent, flags) {}

// Takes the left, top, width and height as fractions of the widget's size, so the box keeps its
// place when the widget is resized.
void RenderingWidget::setTrackBox(double x, double y, double w, double h) {
  x_ = x;
  y_ = y;
  w_ = w;
  h_ = h;
  updatePicture();
}

bool RenderingWidget::event(QEvent* event) {
  if (interactive_) {
    switch (event->type()) {
      case QEvent::MouseButtonPress:
        wheeling_ = false;
        emit viewGestureStarted();
        break;
      case QEvent::KeyPress:
        if (!static_cast<QKeyEvent*>(event)->isAutoRepeat()) {
          wheeling_ = false;
          emit viewGestureStarted();
        }
        break;
      case QEvent::Wheel:
        // A run of wheel events counts as one gesture: three in a row emit once, and the next emit
        // needs a mouse press or a non-repeat key press in between.
        if (!wheeling_) emit viewGestureStarted();
        wheeling_ = true;
        break;
      default:
        break;
    }
  }
  if (!interactive_) {
    switch (event->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseMove:
        // Ignored and returned as unhandled, so Qt offers the mouse event to the parent widget;
        // the engine's handler does not see it.
        event->ignore();
        return false;
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
      case QEvent::Wheel:
        // Swallowed here: neither the engine nor a parent reacts.
        event->accept();
        return true;
      default:
        break;
    }
  }
  return Oryol::OryolWidget::event(event);
}

void RenderingWidget::paintOver(QPaintDevice* device) {
  // A zero width or height means no box, so setTrackBox(0, 0, 0, 0) hides it.
  if (w_ <= 0.0 || h_ <= 0.0) return;
  QPainter painter(device);
  painter.setPen(QPen(QColor(255, 210, 0, 255), 1, Qt::SolidLine));
  painter.setBrush(QBrush(QColor(255, 210, 0, 128), Qt::SolidPattern));
  painter.drawRoundedRect(QRectF(x_ * width(), y_ * height(), w_ * width(), h_ * height()), 5, 5,
                          Qt::AbsoluteSize);
}

}  // namespace atelier
