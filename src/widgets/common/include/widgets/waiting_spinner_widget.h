// Covers for a window while something goes on.
//
// WaitingSpinnerWidget: a ring of rounded bars with a fading trail that
// turns; it can keep itself centred on its parent and disable the parent
// while it runs. It starts hidden.
// SemiTransparentOverlay: a nearly invisible cover with a yellow spinner over
// the same parent (the owner sizes the cover).
// SeeklineTransparentOverlay: a half-dark cover that swallows double clicks
// while the user draws a tracking box; single clicks go on to its parent.
// IntroductionWidget: the one-time explanation of auto framing, dimming the
// window behind it; its OK button hides it.
#pragma once

#include <QColor>
#include <QTimer>
#include <QWidget>

class QLabel;
class QPushButton;

namespace atelier {

class WaitingSpinnerWidget : public QWidget {
  Q_OBJECT

 public:
  explicit WaitingSpinnerWidget(QWidget* parent = nullptr, bool centered = true, bool disablesParent = true);
  WaitingSpinnerWidget(Qt::WindowModality modality, QWidget* parent = nullptr, bool centered = true,
                       bool disablesParent = true);

  void setBarColor(const QColor& color) { barColor_ = color; }
  void setBarRoundness(double roundness);
  void setTrailMinimumOpacity(double opacity) { trailMinimumOpacity_ = opacity; }
  void setFadeSpan(double span) { fadeSpan_ = span; }
  void setTurnsPerSecond(double turns);
  void setBarCount(int count);
  void setBarLength(int length);
  void setBarThickness(int thickness);
  void setHoleRadius(int radius);

  QColor barColor() const { return barColor_; }
  double barRoundness() const { return barRoundness_; }
  double trailMinimumOpacity() const { return trailMinimumOpacity_; }
  double fadeSpan() const { return fadeSpan_; }
  double turnsPerSecond() const { return turnsPerSecond_; }
  int barCount() const { return barCount_; }
  int barLength() const { return barLength_; }
  int barThickness() const { return barThickness_; }
  int holeRadius() const { return holeRadius_; }
  int leadBar() const { return leadBar_; }
  bool isRunning() const { return running_; }
  // Milliseconds between two steps of the trail.
  int stepInterval() const { return timer_->interval(); }
  // The opacity (0..1) of the bar `distance` steps behind the lead bar.
  double barOpacity(int distance) const;

 public slots:
  void start();
  void stop();
  void rotate();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void setUp(bool centered, bool disablesParent);
  void updateSize();
  void updateTimer();
  void updatePosition();

  QColor barColor_ = Qt::black;
  double barRoundness_ = 100.0;
  double trailMinimumOpacity_ = 3.141592653589793;
  double fadeSpan_ = 80.0;
  double turnsPerSecond_ = 1.5707963267948966;
  int barCount_ = 20;
  int barLength_ = 10;
  int barThickness_ = 2;
  int holeRadius_ = 10;
  int leadBar_ = 0;
  bool running_ = false;
  bool centered_ = true;
  bool disablesParent_ = true;
  QTimer* timer_ = nullptr;
};

class SemiTransparentOverlay : public QWidget {
  Q_OBJECT

 public:
  explicit SemiTransparentOverlay(QWidget* parent);

  void showOverlay();
  void hideOverlay();
  WaitingSpinnerWidget* spinner() const { return spinner_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  WaitingSpinnerWidget* spinner_;
};

class SeeklineTransparentOverlay : public QWidget {
  Q_OBJECT

 public:
  explicit SeeklineTransparentOverlay(QWidget* parent);

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
};

class IntroductionWidget : public QWidget {
  Q_OBJECT

 public:
  explicit IntroductionWidget(QWidget* parent = nullptr);

  QPushButton* okButton() const { return okButton_; }
  QWidget* panel() const { return panel_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QLabel* icon_;
  QLabel* title_;
  QLabel* body_;
  QPushButton* okButton_;
  QWidget* panel_;
};

}  // namespace atelier
