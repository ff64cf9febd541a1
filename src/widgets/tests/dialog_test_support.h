// Helpers of the export-dialog tests: answering the modal message boxes a
// dialog opens (through QApplication::activeModalWidget, from a timer that
// runs inside the box's own event loop) and a stand-in main window that
// records the toasts posted to it.
#pragma once

#include <QEvent>
#include <QMessageBox>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace atelier::testing {

// Answers every message box that becomes the active modal widget with the
// button given (the first box's answer first; the last answer repeats), and
// records the boxes' texts, titles and icons. Stops when destroyed.
class BoxAnswerer : public QObject {
  Q_OBJECT

 public:
  explicit BoxAnswerer(QList<QMessageBox::StandardButton> answers = {QMessageBox::Ok});
  QStringList texts;
  QStringList titles;
  QList<QMessageBox::Icon> icons;
  QList<QWidget*> parents;

 private:
  void poll();
  QList<QMessageBox::StandardButton> answers_;
  QTimer timer_;
};

// Records the toast requests posted to it as the main window.
class ToastRecorder : public QWidget {
 public:
  QStringList texts;
  QList<qint64> durations;

 protected:
  bool event(QEvent* e) override;
};

}  // namespace atelier::testing
