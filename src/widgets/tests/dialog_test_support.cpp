#include "dialog_test_support.h"

#include <QAbstractButton>
#include <QApplication>

#include "app/atelier_application.h"
#include "app/custom_events.h"
#include "atelier_testing/test_support.h"

// The dialogs post toasts and find the main window through the program's
// application object.
QApplication* atelier::testing::createTestApplication(int& argc, char** argv) {
  return new atelier::AtelierApplication(argc, argv);
}

namespace atelier::testing {

BoxAnswerer::BoxAnswerer(QList<QMessageBox::StandardButton> answers) : answers_(std::move(answers)) {
  connect(&timer_, &QTimer::timeout, this, &BoxAnswerer::poll);
  timer_.start(5);
}

void BoxAnswerer::poll() {
  auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
  if (box == nullptr || !box->isVisible()) return;
  texts << box->text();
  titles << box->windowTitle();
  icons << box->icon();
  parents << box->parentWidget();
  const QMessageBox::StandardButton answer =
      answers_.isEmpty() ? QMessageBox::Ok : answers_.size() > 1 ? answers_.takeFirst() : answers_.first();
  if (QAbstractButton* button = box->button(answer))
    button->click();
  else
    box->reject();
}

bool ToastRecorder::event(QEvent* e) {
  if (e->type() == ToastRequestEvent::kType) {
    const auto* toast = static_cast<ToastRequestEvent*>(e);
    texts << toast->text();
    durations << toast->durationMs();
    return true;
  }
  return QWidget::event(e);
}

}  // namespace atelier::testing
