// The window tests' answer to the next save dialog (a QFileDialog, not the
// platform's): a timer owned by `owner` waits for the dialog to become the
// active modal widget, keeps the name it proposed and accepts the given path.
#pragma once

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QObject>
#include <QString>
#include <QTimer>

#include <gtest/gtest.h>

namespace atelier::testing {

// Answers the next save dialog with the path; keeps the name it proposed.
inline void answerSaveDialog(QObject* owner, const QString& path, QString* proposed) {
  auto* timer = new QTimer(owner);
  timer->setInterval(20);
  QObject::connect(timer, &QTimer::timeout, [timer, path, proposed] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr || !dialog->isVisible()) return;
    timer->stop();
    timer->deleteLater();
    *proposed = dialog->selectedFiles().value(0);
    dialog->selectFile(path);
    // selectFile leaves the name field alone once it has the focus (a busy
    // machine can give it the focus before this runs): the path is typed.
    if (auto* name = dialog->findChild<QLineEdit*>("fileNameEdit")) name->setText(path);
    EXPECT_EQ(dialog->selectedFiles().value(0), path);
    QMetaObject::invokeMethod(dialog, "accept");
  });
  timer->start();
}

}  // namespace atelier::testing
