/*
 * Draws a two-sided pill switch and slides its knob between position 0.0 on the left and 1.0 on
 * the right. A press beside the knob makes BinarySwitchButton announce the coming state and start
 * the Selector, whose timer asks a direction object for each next position and has the button
 * repainted. The button is disabled during the slide, so presses do not reach it until the knob
 * arrives.
 */
#include "widgets/binary_switch_button.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

#include "widgets/look.h"

namespace controls {

// Gains kStep of speed per tick in the first half and loses it in the second, yet keeps some speed
// throughout, so the knob does arrive.
double Left2Right::step(double position) {
  if (position < 0.5) speed_ += kStep;
  else if (speed_ > kStep) speed_ -= kStep;
  else speed_ = kStep;
  // Clamped to exactly 1.0, which isOn compares with: 0.97 at a speed of 0.05 gives 1.0, not 1.02.
  return std::min(position + speed_, 1.0);
}

double Right2Left::step(double position) {
  if (position > 0.5) speed_ += kStep;
  else if (speed_ > kStep) speed_ -= kStep;
  else speed_ = kStep;
  return std::max(position - speed_, 0.0);
}

void Selector::toggle() {
  // A new direction object for each slide starts with a fresh speed_; one kept from before would
  // carry on with its last speed.
  if (position_ == 0.0) status_ = std::make_shared<Left2Right>();
  else status_ = std::make_shared<Right2Left>();
  startAnimation();
  emit AnimationStart();
}

void Selector::startAnimation() {
  timer_ = std::make_shared<QTimer>();
  timer_->setInterval(10);
  connect(timer_.get(), &QTimer::timeout, this, &Selector::OnTimeOut);
  timer_->start();
}

void Selector::stopAnimation() {
  if (timer_) timer_->stop();
}

void Selector::OnTimeOut() {
  if (!status_) return;
  position_ = status_->step(position_);
  // Sent before the end is tested, so the knob is painted at its end before the button is enabled
  // again.
  emit PositionChanged();
  if (position_ >= 1.0 || position_ <= 0.0) {
    stopAnimation();
    emit AnimationFinished();
  }
}

BinarySwitchButton::BinarySwitchButton(const QPixmap& leftIcon, const QString& leftText, const QPixmap& rightIcon,
                                       const QString& rightText, QWidget* parent)
    : QWidget(parent),
      leftIcon_(leftIcon),
      rightIcon_(rightIcon),
      leftText_(leftText),
      rightText_(rightText),
      selector_(std::make_shared<Selector>()) {
  using atelier::look::color;
  QPalette colours = palette();
  colours.setColor(QPalette::All, QPalette::Button, color(atelier::look::kGrey26));
  colours.setColor(QPalette::All, QPalette::Highlight, color(atelier::look::kGrey46));
  colours.setColor(QPalette::All, QPalette::Mid, color(atelier::look::kGrey20));
  colours.setColor(QPalette::Active, QPalette::Text, QColor(255, 255, 255, 191));
  colours.setColor(QPalette::Disabled, QPalette::Text, QColor(255, 255, 255, 89));
  setPalette(colours);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  connect(selector_.get(), &Selector::PositionChanged, this, qOverload<>(&QWidget::repaint));
  connect(selector_.get(), &Selector::AnimationStart, this, [this] { setEnabled(false); });
  connect(selector_.get(), &Selector::AnimationFinished, this, [this] { setEnabled(true); });
}

BinarySwitchButton::BinarySwitchButton(const QString& leftText, const QString& rightText, QWidget* parent)
    : BinarySwitchButton(QPixmap(), leftText, QPixmap(), rightText, parent) {}

BinarySwitchButton::BinarySwitchButton(QWidget* parent)
    : BinarySwitchButton(QPixmap(), QString(), QPixmap(), QString(), parent) {}

void BinarySwitchButton::turnOn() {
  if (selector_->position() != 1.0) selector_->toggle();
}

void BinarySwitchButton::turnOff() {
  if (selector_->position() == 1.0) selector_->toggle();
}

bool BinarySwitchButton::isOn() const { return selector_->position() == 1.0; }

void BinarySwitchButton::paintEvent(QPaintEvent* event) {
  const int w = width();
  const int h = height();
  const int r = std::min(w, h) / 2;
  QPainter painter(this);
  painter.setPen(QPen(Qt::transparent, 0));
  painter.setBrush(palette().brush(QPalette::Mid));
  painter.drawRoundedRect(QRect(0, 0, w, h), r, r, Qt::AbsoluteSize);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(palette().brush(QPalette::Button));
  painter.drawRoundedRect(QRect(-1, -1, w, h), r, r, Qt::AbsoluteSize);
  painter.setBrush(palette().brush(QPalette::Highlight));
  const int knobX = static_cast<int>(w * selector_->position() * 0.5);
  painter.drawRoundedRect(QRect(knobX, 0, w / 2, h), r, r, Qt::AbsoluteSize);
  paintItem(painter, leftIcon_, leftText_, 0);
  paintItem(painter, rightIcon_, rightText_, w / 2);
  event->accept();
}

void BinarySwitchButton::paintItem(QPainter& painter, const QPixmap& icon, const QString& text, int offset) {
  const int w = width();
  const int h = height();
  const int textWidth = fontMetrics().horizontalAdvance(text);
  // Centres the icon column and the text in one half: at w = 160 and a text 40 wide, (80 - 20 -
  // 40) / 2 = 10, so the left icon starts at 10 and its text at 30.
  const int a = (w / 2 - w / 8 - textWidth) / 2;
  painter.drawPixmap(QRect(a + offset, h / 8, (w / 32) * 3, (h / 4) * 3), icon);
  painter.setPen(palette().color(QPalette::Text));
  painter.drawText(QRect(a + offset + w / 8, h / 4, (w / 8) * 3, h / 2), Qt::AlignLeft | Qt::AlignVCenter, text);
}

int BinarySwitchButton::hitTest(const QPoint& point) const {
  const int w = width();
  const int h = height();
  const double r = std::min(w, h) / 2;
  QPainterPath path;
  path.addRoundedRect(QRectF(0, 0, w, h), r, r);
  if (!path.contains(point)) return 0;
  // A path fills by the odd-even rule unless told otherwise, so adding the knob cuts it out of the
  // pill. At w = 100 and position 0.0, x = 25 lies on the knob and gives 1, x = 75 beside it gives
  // 2.
  path.addRoundedRect(QRectF(w * selector_->position() * 0.5, 0, w / 2, h), r, r);
  return path.contains(point) ? 2 : 1;
}

void BinarySwitchButton::mousePressEvent(QMouseEvent* event) {
  switch (hitTest(event->pos())) {
    case 0:
      QWidget::mousePressEvent(event);
      return;
    case 2:
      // Tells the state the slide is heading for, before it starts: in a slot, isOn still gives
      // the old one. turnOn and turnOff do not emit this.
      emit statusChanged(selector_->position() == 0.0);
      selector_->toggle();
      event->accept();
      return;
    default:
      event->accept();
      return;
  }
}

}  // namespace controls
