// controls::BinarySwitchButton: a two-choice switch, an icon and a text on
// each half of a dark rounded track and a lighter knob over the current
// choice. A click on the free half slides the knob over (and reports the new
// choice); a click on the knob does nothing.
//
// controls::Selector drives the slide: a position from 0 (knob on the left)
// to 1 (on the right), stepped every 10 ms by an accelerate-then-brake ramp
// of its current direction (controls::Left2Right / Right2Left).
#pragma once

#include <QObject>
#include <QPixmap>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <memory>

namespace controls {

class SelectorStatus {
 public:
  virtual ~SelectorStatus() = default;
  // The next position.
  virtual double step(double position) = 0;
  double speed() const { return speed_; }

 protected:
  // The ramp's constant step.
  static constexpr double kStep = 0.04;
  double speed_ = 0.0;
};

class Left2Right : public SelectorStatus {
 public:
  double step(double position) override;
};

class Right2Left : public SelectorStatus {
 public:
  double step(double position) override;
};

class Selector : public QObject {
  Q_OBJECT

 public:
  Selector() = default;

  // Starts a slide away from the current end: to the right from exactly 0,
  // to the left from anywhere else (a slide under way reverses).
  void toggle();
  double position() const { return position_; }
  bool isAnimating() const { return timer_ && timer_->isActive(); }

  virtual void startAnimation();
  virtual void stopAnimation();

 signals:
  void PositionChanged();
  void AnimationStart();
  void AnimationFinished();

 public slots:
  void OnTimeOut();

 private:
  double position_ = 0.0;
  std::shared_ptr<SelectorStatus> status_;
  std::shared_ptr<QTimer> timer_;
};

class BinarySwitchButton : public QWidget {
  Q_OBJECT

 public:
  BinarySwitchButton(const QPixmap& leftIcon, const QString& leftText, const QPixmap& rightIcon,
                     const QString& rightText, QWidget* parent = nullptr);
  BinarySwitchButton(const QString& leftText, const QString& rightText, QWidget* parent = nullptr);
  explicit BinarySwitchButton(QWidget* parent = nullptr);

  // Slide without statusChanged: turnOn unless the knob is exactly on the
  // right, turnOff only when it is.
  void turnOn();
  void turnOff();
  bool isOn() const;
  const std::shared_ptr<Selector>& selector() const { return selector_; }

  QSize sizeHint() const override { return {88, 16}; }
  QSize minimumSizeHint() const override { return {88, 16}; }

 signals:
  // A user's click only: true when the knob leaves the left end.
  void statusChanged(bool on);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  // 0 outside the track, 1 on the knob, 2 on the free half.
  int hitTest(const QPoint& point) const;
  void paintItem(QPainter& painter, const QPixmap& icon, const QString& text, int offset);

  QPixmap leftIcon_;
  QPixmap rightIcon_;
  QString leftText_;
  QString rightText_;
  std::shared_ptr<Selector> selector_;
};

}  // namespace controls
