/*
 * Paints a rotating ring of bars that marks work in progress, two translucent covers and an
 * introduction panel. The spinner's timer steps the lead bar and asks for a repaint; painting then
 * turns each bar's distance behind the lead into an opacity. Geometry setters pass through one
 * size update, bar count and speed through one interval update. start() and stop() belong in
 * pairs, because they can disable and enable the parent as well as show and hide the spinner. The
 * semi-transparent cover drives such a spinner as its sibling.
 */
#include "widgets/waiting_spinner_widget.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "widgets/look.h"
#include "widgets/widget_resources.h"

namespace atelier {

WaitingSpinnerWidget::WaitingSpinnerWidget(QWidget* parent, bool centered, bool disablesParent)
    : QWidget(parent) {
  setUp(centered, disablesParent);
}

WaitingSpinnerWidget::WaitingSpinnerWidget(Qt::WindowModality modality, QWidget* parent, bool centered,
                                           bool disablesParent)
    : QWidget(parent, Qt::Dialog | Qt::FramelessWindowHint) {
  // setUp() leaves the window hidden, so the modality set next is in force when start() shows it;
  // Qt does not apply a change made while a window is visible.
  setUp(centered, disablesParent);
  setWindowModality(modality);
  setAttribute(Qt::WA_TranslucentBackground);
}

void WaitingSpinnerWidget::setUp(bool centered, bool disablesParent) {
  centered_ = centered;
  disablesParent_ = disablesParent;
  // The timer must exist before updateTimer(), which sets the interval through this pointer.
  timer_ = new QTimer(this);
  connect(timer_, &QTimer::timeout, this, &WaitingSpinnerWidget::rotate);
  updateSize();
  updateTimer();
  // The explicit hide keeps a child spinner from appearing together with its parent, so it waits
  // for start().
  hide();
}

// Painting takes the value as a percentage (Qt::RelativeSize), hence the range 0 to 100.
void WaitingSpinnerWidget::setBarRoundness(double roundness) { barRoundness_ = std::clamp(roundness, 0.0, 100.0); }

void WaitingSpinnerWidget::setTurnsPerSecond(double turns) {
  turnsPerSecond_ = turns;
  updateTimer();
}

void WaitingSpinnerWidget::setBarCount(int count) {
  barCount_ = count;
  // The old lead index may lie beyond a smaller count, so the turn begins again at bar 0.
  leadBar_ = 0;
  updateTimer();
}

void WaitingSpinnerWidget::setBarLength(int length) {
  barLength_ = length;
  updateSize();
}

void WaitingSpinnerWidget::setBarThickness(int thickness) {
  barThickness_ = thickness;
  updateSize();
}

void WaitingSpinnerWidget::setHoleRadius(int radius) {
  holeRadius_ = radius;
  updateSize();
}

// The square just holds the circle the bars' outer ends describe: hole radius 10 and bar length 10
// give 40 by 40.
void WaitingSpinnerWidget::updateSize() {
  const int side = 2 * (holeRadius_ + barLength_);
  setFixedSize(side, side);
}

// One tick moves the lead by one bar, so a turn takes barCount_ ticks: 12 bars at 1 turn per
// second give 1000 / 12, cut to 83 ms. Count and speed are divisors and must be above zero.
void WaitingSpinnerWidget::updateTimer() {
  timer_->setInterval(static_cast<int>(1000 / (barCount_ * turnsPerSecond_)));
}

void WaitingSpinnerWidget::updatePosition() {
  QWidget* parent = parentWidget();
  if (parent == nullptr || !centered_) return;
  move(parent->width() / 2 - width() / 2, parent->height() / 2 - height() / 2);
}

void WaitingSpinnerWidget::start() {
  updatePosition();
  running_ = true;
  show();
  if (parentWidget() && disablesParent_) parentWidget()->setEnabled(false);
  // A repeated start leaves a running timer and its lead bar alone, so the motion does not jump.
  if (!timer_->isActive()) {
    timer_->start();
    leadBar_ = 0;
  }
}

void WaitingSpinnerWidget::stop() {
  running_ = false;
  hide();
  if (parentWidget() && disablesParent_) parentWidget()->setEnabled(true);
  if (timer_->isActive()) {
    timer_->stop();
    leadBar_ = 0;
  }
}

void WaitingSpinnerWidget::rotate() {
  ++leadBar_;
  if (leadBar_ >= barCount_) leadBar_ = 0;
  update();
}

// Opacity falls in equal steps from the lead's alpha to the minimum, reached one bar past the
// trail. With 11 bars and a span of 50 the trail is 5 bars; from 1.0 down to a minimum of 0.1 each
// bar loses 0.9 / 6 = 0.15, so distance 1 gives 0.85, distance 5 gives 0.25 and distance 6 the
// minimum.
double WaitingSpinnerWidget::barOpacity(int distance) const {
  const double lead = barColor_.alphaF();
  if (distance <= 0) return lead;
  const int trail = static_cast<int>(std::ceil((barCount_ - 1) * fadeSpan_ / 100));
  const double least = trailMinimumOpacity_ / 100;
  if (distance > trail) return least;
  return std::clamp(lead - distance * (lead - least) / (trail + 1), 0.0, 1.0);
}

void WaitingSpinnerWidget::paintEvent(QPaintEvent*) {
  // The parent's resizing is not watched; placing the spinner again at each repaint lets it follow
  // while it turns.
  updatePosition();
  QPainter painter(this);
  painter.fillRect(rect(), Qt::transparent);
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setPen(Qt::NoPen);
  if (leadBar_ >= barCount_) leadBar_ = 0;
  for (int i = 0; i < barCount_; ++i) {
    painter.save();
    // The order matters: move to the centre, turn, then step out along the turned axis, so that
    // each bar starts at the hole's edge and points outward.
    painter.translate(holeRadius_ + barLength_, holeRadius_ + barLength_);
    painter.rotate(i * 360.0 / barCount_);
    painter.translate(holeRadius_, 0);
    // Bars ahead of the lead wrap round: with 12 bars and the lead at 2, bar 11 gives -9 + 12 = 3
    // steps behind.
    int distance = leadBar_ - i;
    if (distance < 0) distance += barCount_;
    QColor color = barColor_;
    color.setAlphaF(barOpacity(distance));
    painter.setBrush(color);
    painter.drawRoundedRect(QRectF(0, -barThickness_ / 2, barLength_, barThickness_), barRoundness_,
                            barRoundness_, Qt::RelativeSize);
    painter.restore();
  }
}

// The spinner is a child of the same parent, not of this cover, so hiding the cover alone would
// leave it turning and the parent disabled; hideOverlay() therefore stops it too.
SemiTransparentOverlay::SemiTransparentOverlay(QWidget* parent)
    : QWidget(parent), spinner_(new WaitingSpinnerWidget(parent, true, true)) {
  spinner_->setBarRoundness(70);
  spinner_->setTrailMinimumOpacity(15);
  spinner_->setFadeSpan(70);
  spinner_->setBarCount(12);
  spinner_->setBarLength(10);
  spinner_->setBarThickness(5);
  spinner_->setHoleRadius(10);
  spinner_->setTurnsPerSecond(1);
  spinner_->setBarColor(look::color(look::kAccent));
}

void SemiTransparentOverlay::showOverlay() {
  if (!spinner_->isRunning()) spinner_->start();
  show();
}

void SemiTransparentOverlay::hideOverlay() {
  spinner_->stop();
  hide();
}

void SemiTransparentOverlay::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  QColor cover = palette().color(QPalette::Light);
  cover.setAlpha(10);
  painter.fillRect(rect(), cover);
}

SeeklineTransparentOverlay::SeeklineTransparentOverlay(QWidget* parent) : QWidget(parent) {}

// Consumes double clicks so that they do not travel on to the parent; other events keep QWidget's
// handling.
bool SeeklineTransparentOverlay::event(QEvent* event) {
  if (event->type() == QEvent::MouseButtonDblClick) {
    event->accept();
    return true;
  }
  return QWidget::event(event);
}

void SeeklineTransparentOverlay::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), QColor(0, 0, 0, 128));
}

IntroductionWidget::IntroductionWidget(QWidget* parent) : QWidget(parent) {
  // The icon and the picture in the body text are found by resource path, so the resources are set
  // up first.
  initWidgetResources();
  panel_ = new QWidget(this);
  panel_->setStyleSheet("background-color: rgb(35, 35, 35);");
  panel_->setMinimumWidth(250);
  auto* column = new QVBoxLayout(panel_);
  column->setContentsMargins(8, 8, 8, 8);
  column->setSpacing(2);

  auto* header = new QHBoxLayout;
  header->setContentsMargins(0, 0, 0, 0);
  header->setSpacing(5);
  icon_ = new QLabel(panel_);
  icon_->setPixmap(QPixmap(":/panels/farsight_unfinished"));
  icon_->setScaledContents(true);
  icon_->setFixedSize(18, 18);
  header->addWidget(icon_, 0, Qt::AlignLeft);
  title_ = new QLabel(panel_);
  title_->setTextFormat(Qt::RichText);
  title_->setText(tr("<h3>Auto Framing</h3>"));
  header->addWidget(title_, 1, Qt::AlignLeft);
  column->addLayout(header);

  body_ = new QLabel(panel_);
  body_->setTextFormat(Qt::RichText);
  body_->setWordWrap(true);
  body_->setText(
      tr("<p>Auto Framing uses AI algorithms to detect and track objects in 360 video, splitting them into small "
         "video clips automatically.\t\t\t<img src=':/dialog/farsight_example'>Click the button on the right of "
         "the video to start Auto Framing or to check clips."));
  column->addWidget(body_, 1);

  okButton_ = new QPushButton(tr("OK"), panel_);
  okButton_->setStyleSheet("background-color: rgb(255, 210, 0); color: rgb(26, 26, 26); border-radius: 2px;");
  okButton_->setFixedSize(75, 25);
  okButton_->setCursor(Qt::PointingHandCursor);
  column->addWidget(okButton_, 0, Qt::AlignRight);

  panel_->move(280, 32);
  connect(okButton_, &QPushButton::clicked, this, &QWidget::hide);
  // The size is taken once, here; a later resize of the parent is not followed.
  if (parent) resize(parent->size());
}

void IntroductionWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  QColor dim = palette().color(QPalette::Light);
  dim.setAlpha(50);
  painter.fillRect(rect(), dim);
}

}  // namespace atelier
