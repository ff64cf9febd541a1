// The window tests' hand on the video export dialog: a timer that fills and
// accepts the dialog as the Export command opens it (the test's folder and
// file name, then whatever else the test sets), closes any other dialog it
// opens (the task list) and answers any box, keeping what it saw; and the
// task row's status of an export, waited for with a hang guard of its own.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <functional>
#include <utility>

#include "widgets/export_task_model.h"
#include "widgets/export_tasks_list.h"
#include "widgets/resolution_editor.h"
#include "widgets/video_export_settings.h"
#include "llog_testing/wait_limit.h"

namespace atelier::testing {

class ExportDialogDriver : public QObject {
 public:
  // Called with the dialog after the folder and name are set, before OK.
  using Fill = std::function<void(VideoExportSettings&)>;

  ExportDialogDriver(QString folder, QString name, Fill fill = {})
      : folder_(std::move(folder)), name_(std::move(name)), fill_(std::move(fill)) {
    connect(&timer_, &QTimer::timeout, this, &ExportDialogDriver::poll);
    timer_.start(10);
  }
  QStringList seen;  // the class names of the dialogs met, and the boxes' texts
  QSize size;        // the size the dialog was left with

 private:
  void poll() {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr || !modal->isVisible()) return;
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
      seen << "box: " + box->text();
      box->buttons().first()->click();
      return;
    }
    seen << modal->metaObject()->className();
    if (auto* dialog = qobject_cast<VideoExportSettings*>(modal)) {
      dialog->findChild<QLineEdit*>("filePath")->setText(folder_);
      dialog->findChild<QLineEdit*>("fileName")->setText(name_);
      if (fill_) fill_(*dialog);
      if (auto* editor = dialog->findChild<resolution_editor::ResolutionEditor*>())
        size = QSize(editor->width(), editor->height());
      dialog->findChild<QAbstractButton*>("videoOkButton")->click();
      return;
    }
    if (auto* other = qobject_cast<QDialog*>(modal)) other->reject();
  }

  QString folder_, name_;
  Fill fill_;
  QTimer timer_;
};

// The status column of the task row writing `dest`, or "(no row)".
inline QString exportTaskStatus(ExportTasksList& tasks, const QString& dest) {
  int row = 0;
  if (!tasks.findTask(dest, &row)) return "(no row)";
  return tasks.model()->item(row, ExportTaskModel::kStatusColumn)->text();
}

// A hang guard only: on a crowded machine one export through the window can
// take minutes (a single exporter thread beside a whole test suite).
constexpr int kExportWaitMs = 300000;

// Waits until the task row of `dest` has ended ("Done", an error or
// "Canceled"); its status then, or the last one seen when the guard ran out.
inline QString waitForExportEnd(ExportTasksList& tasks, const QString& dest) {
  (void)QTest::qWaitFor(
      [&] {
        const QString status = exportTaskStatus(tasks, dest);
        return status.startsWith("Done") || status.startsWith("Error") || status == "Canceled";
      },llog_testing::WaitLimitMs(kExportWaitMs));
  return exportTaskStatus(tasks, dest);
}

}  // namespace atelier::testing
