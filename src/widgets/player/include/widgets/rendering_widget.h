// atelier::RenderingWidget: the engine widget that shows the live preview in
// the player canvas, with the Seekline box drawn over the picture. While it
// is not interactive it leaves mouse presses and moves to its parent (the
// canvas draws the box with them) and swallows keys and the wheel, so the
// view cannot be turned. While interactive, each new hand on the view (a
// button press, a key press, the first of a run of wheel turns) is told.
#pragma once

#include "Core/private/qt/OryolWidget.h"

namespace atelier {

class RenderingWidget : public Oryol::OryolWidget {
  Q_OBJECT

 public:
  explicit RenderingWidget(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());

  void setInteractive(bool interactive) { interactive_ = interactive; }
  bool isInteractive() const { return interactive_; }
  // The box normalised to the widget (0 to 1); w or h 0 draws nothing.
  void setTrackBox(double x, double y, double w, double h);
  double boxX() const { return x_; }
  double boxY() const { return y_; }
  double boxWidth() const { return w_; }
  double boxHeight() const { return h_; }

  bool event(QEvent* event) override;

 signals:
  void viewGestureStarted();

 protected:
  // Over the engine's frame, the box: a rounded rectangle (radii 5) in the
  // accent yellow, its inside half transparent.
  void paintOver(QPaintDevice* device) override;

 private:
  bool interactive_ = true;
  bool wheeling_ = false;  // the last hand on the view was the wheel
  double x_ = 0.0, y_ = 0.0, w_ = 0.0, h_ = 0.0;
};

}  // namespace atelier
