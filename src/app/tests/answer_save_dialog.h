// The window tests' answer to the next save dialog (a QFileDialog, not the
// platform's): keeps the name it proposed and accepts the given path.
#pragma once

#include <QFileDialog>
#include <QLineEdit>
#include <QObject>
#include <QString>

#include <gtest/gtest.h>

#include "answer_next_modal.h"

namespace atelier::testing {

// Answers the next save dialog with the path; keeps the name it proposed.
inline void answerSaveDialog(QObject* owner, const QString& path, QString* proposed) {
  answerNextModal<QFileDialog>(owner, [path, proposed](QFileDialog* dialog) {
    *proposed = dialog->selectedFiles().value(0);
    dialog->selectFile(path);
    // selectFile leaves the name field alone once it has the focus (a busy
    // machine can give it the focus before this runs): the path is typed.
    if (auto* name = dialog->findChild<QLineEdit*>("fileNameEdit")) name->setText(path);
    EXPECT_EQ(dialog->selectedFiles().value(0), path);
    QMetaObject::invokeMethod(dialog, "accept");
  });
}

}  // namespace atelier::testing
