// The taskbar progress state; the platform's show() draws it.
#include "app/taskbar_progress.h"

#include <QWidget>
#include <algorithm>

namespace atelier {

TaskbarProgress::TaskbarProgress(QWidget* window) : QObject(window), window_(window) {}

void TaskbarProgress::setRange(int minimum, int maximum) {
  minimum_ = minimum;
  maximum_ = std::max(minimum, maximum);
  value_ = std::clamp(value_, minimum_, maximum_);
  show();
}

void TaskbarProgress::setValue(int value) {
  value_ = std::clamp(value, minimum_, maximum_);
  show();
}

void TaskbarProgress::setVisible(bool visible) {
  visible_ = visible;
  show();
}

}  // namespace atelier
