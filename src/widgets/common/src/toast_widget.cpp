#include "widgets/toast_widget.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScreen>
#include <QTimer>

#include <algorithm>

namespace atelier {

ToastWidget::ToastWidget(QWidget* parent) : QWidget(parent), anchor_(parent) {
  setAttribute(Qt::WA_TranslucentBackground);
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint);
  // Only a window keeps an opacity, so this comes after the flags.
  setWindowOpacity(0);
  setStyleSheet("background: rgb(47,47,47); color: white; border-radius: 2px;");
  auto* row = new QHBoxLayout(this);
  row->setSpacing(5);
  row->setContentsMargins(5, 5, 5, 5);
  label_ = new QLabel(this);
  label_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  label_->setMargin(4);
  QFont font = label_->font();
  font.setPointSize(12);
  label_->setFont(font);
  row->addWidget(label_, 0, Qt::AlignCenter);
  opacityAnimation_ = new QPropertyAnimation(this, "windowOpacity", this);
  timer_ = new QTimer(this);
  timer_->setSingleShot(true);
  connect(timer_, &QTimer::timeout, this, &ToastWidget::onTimeout);
}

QString ToastWidget::text() const { return label_->text(); }

namespace {

// What the toast adds around its text: the layout's margins and the label's.
constexpr int kFrame = 2 * (5 + 4);
// The room a wrapped toast keeps from its window's sides.
constexpr int kSide = 24;

// The text with every word wider than the room (a long path, which word
// wrapping cannot break) elided in its middle to the room, so that its start
// and its end stay in sight.
QString fitWords(const QString& text, const QFontMetrics& metrics, int room) {
  QStringList lines = text.split('\n');
  for (QString& line : lines) {
    QStringList words = line.split(' ');
    for (QString& word : words)
      if (metrics.horizontalAdvance(word) > room) word = metrics.elidedText(word, Qt::ElideMiddle, room);
    line = words.join(' ');
  }
  return lines.join('\n');
}

// The width of the text's widest line.
int widestLine(const QString& text, const QFontMetrics& metrics) {
  int widest = 0;
  for (const QString& line : text.split('\n')) widest = std::max(widest, metrics.horizontalAdvance(line));
  return widest;
}

}  // namespace

void ToastWidget::showText(const QString& text, int durationMs) {
  if (text.isEmpty() || durationMs < 100) return;
  const QFontMetrics metrics(label_->font());
  // A text wider than the window wraps at the window's width less some
  // room, and the toast is centred by its wrapped size.
  const int room = anchor_ ? anchor_->width() - 2 * kSide - kFrame : 0;
  const QString shown = room > 0 ? fitWords(text, metrics, room) : text;
  label_->setText(shown);
  int textWidth = widestLine(shown, metrics);
  int lineHeight = metrics.height() * int(shown.count('\n') + 1);
  const bool wrap = anchor_ && room > 0 && textWidth + kFrame > anchor_->width() - 2 * kSide;
  label_->setWordWrap(wrap);
  if (wrap) {
    label_->setFixedWidth(room);
    label_->setFixedHeight(label_->heightForWidth(room));
    textWidth = room;
    lineHeight = label_->height();
    adjustSize();
  } else {
    label_->setMinimumSize(0, 0);
    label_->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    label_->adjustSize();
  }
  setMinimumWidth(textWidth);
  QPoint at;
  if (anchor_) {
    // The toast is a window of its own: placed in global coordinates, over
    // a window anchor or a widget inside one.
    const QPoint origin = anchor_->isWindow() ? anchor_->pos() : anchor_->mapToGlobal(QPoint(0, 0));
    at = mapToParent(QPoint((anchor_->width() - textWidth) / 2, (anchor_->height() - lineHeight) / 2)) + origin;
    if (wrap) at.setX(origin.x() + (anchor_->width() - width()) / 2);
  } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
    at = screen->geometry().center() - QPoint(textWidth / 2, lineHeight / 2);
  }
  move(at);
  show();
  fadeIn();
  timer_->start(durationMs);
}

void ToastWidget::fadeIn() {
  opacityAnimation_->stop();
  opacityAnimation_->setDuration(300);
  opacityAnimation_->setStartValue(0.0);
  opacityAnimation_->setEndValue(0.8);
  opacityAnimation_->start();
}

void ToastWidget::fadeOut() {
  opacityAnimation_->stop();
  opacityAnimation_->setDuration(100);
  opacityAnimation_->setStartValue(0.8);
  opacityAnimation_->setEndValue(0.0);
  opacityAnimation_->start();
}

void ToastWidget::onTimeout() {
  fadeOutDone_ =
      connect(opacityAnimation_, &QPropertyAnimation::finished, this, &ToastWidget::onFadeOutAnimationFinished);
  fadeOut();
}

void ToastWidget::onFadeOutAnimationFinished() {
  disconnect(fadeOutDone_);
  close();
}

namespace {

const char kBusy[] = "background-color: #FFD200; color : #404040;";

}  // namespace

ProgressButton::ProgressButton(int total, int done, QWidget* parent)
    : QPushButton(parent),
      done_(done),
      total_(total),
      idleStyleSheet_(
          "QPushButton#progressButton { background-color: #1A1A1A; border: 1px solid #0B0B0B; border-radius: 2px; }"
          "QPushButton#progressButton:hover { background-color: rgba(26, 26, 26, 75%); }"
          "QPushButton#progressButton:pressed { background-color: rgba(46, 46, 46, 65%); }") {
  setWindowFlag(Qt::FramelessWindowHint);
  setFixedSize(64, 20);
  setCursor(Qt::PointingHandCursor);
  setText(QString("%1/%2").arg(done_).arg(total_));
  setAutoFillBackground(true);
  setFlat(true);
}

const char* ProgressButton::busyStyleSheet() { return kBusy; }

void ProgressButton::setProgress(int done, int total) {
  done_ = done;
  total_ = total;
  setText(QString("%1/%2").arg(done_).arg(total_));
  setStyleSheet(total_ > 0 && done_ < total_ ? QString(kBusy) : idleStyleSheet_);
  update();
}

void ProgressButton::flash() {
  setStyleSheet(kBusy);
  update();
  QTimer::singleShot(500, this, [this] {
    setStyleSheet(idleStyleSheet_);
    update();
  });
}

void ProgressButton::paintEvent(QPaintEvent* event) {
  if (total_ != 0) {
    QPainter painter(this);
    painter.fillRect(QRect(0, 0, width() * done_ / total_, height()), QColor(0, 0, 0, 128));
  }
  QPushButton::paintEvent(event);
}

}  // namespace atelier
