// atelier::TaskbarProgress: the export progress on the window's taskbar
// button. It keeps range, value and visibility; the platform file shows them
// where the desktop has such a button (this platform's has none, so the
// state is kept and nothing is drawn). GUI thread only.
#pragma once

#include <QObject>

class QWidget;

namespace atelier {

class TaskbarProgress : public QObject {
 public:
  // Attached to the native window of the window given (also its parent).
  explicit TaskbarProgress(QWidget* window);

  void setRange(int minimum, int maximum);
  void setValue(int value);
  void setVisible(bool visible);
  int minimum() const { return minimum_; }
  int maximum() const { return maximum_; }
  int value() const { return value_; }
  bool isVisible() const { return visible_; }

 private:
  // Hands the state to the desktop's taskbar button.
  void show();

  QWidget* window_;
  int minimum_ = 0;
  int maximum_ = 100;
  int value_ = 0;
  bool visible_ = false;
};

}  // namespace atelier
