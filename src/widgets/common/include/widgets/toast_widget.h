// ToastWidget: a short message that fades in over its anchor (the main
// window), stays for the given time, fades out and deletes itself.
// ProgressButton: the export-progress button, "done/total", yellow while
// jobs remain, the finished share darkened, and a half-second flash.
#pragma once

#include <QMetaObject>
#include <QPushButton>
#include <QString>
#include <QWidget>

class QLabel;
class QPropertyAnimation;
class QTimer;

namespace atelier {

class ToastWidget : public QWidget {
  Q_OBJECT

 public:
  explicit ToastWidget(QWidget* parent = nullptr);

  // Shows the text for durationMs after a 300 ms fade-in, then fades out over
  // 100 ms and closes (which deletes the toast). An empty text or a duration
  // under 100 ms shows nothing. A text wider than the anchor wraps in lines
  // within it, the toast centred on the anchor; a word that is wider alone
  // (a long path) is elided in its middle to that width.
  void showText(const QString& text, int durationMs);
  void fadeIn();
  void fadeOut();
  QString text() const;

 private slots:
  void onTimeout();
  void onFadeOutAnimationFinished();

 private:
  QWidget* anchor_;
  QLabel* label_;
  QTimer* timer_;
  QPropertyAnimation* opacityAnimation_;
  QMetaObject::Connection fadeOutDone_;
};

class ProgressButton : public QPushButton {
  Q_OBJECT

 public:
  ProgressButton(int total, int done, QWidget* parent = nullptr);

  void setProgress(int done, int total);
  // Yellow for 500 ms, then the idle look again (nothing once the button is
  // gone).
  void flash();
  int done() const { return done_; }
  int total() const { return total_; }
  static const char* busyStyleSheet();
  const QString& idleStyleSheet() const { return idleStyleSheet_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int done_;
  int total_;
  QString idleStyleSheet_;
};

}  // namespace atelier
