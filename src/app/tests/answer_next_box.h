// The window tests' answer to a modal box with buttons of their own texts
// (the close handler's Yes/No questions): keeps the box's text and clicks the
// button of the given text.
#pragma once

#include <QAbstractButton>
#include <QMessageBox>
#include <QObject>
#include <QString>

#include "answer_next_modal.h"

namespace atelier::testing {

inline void answerNextBox(QObject* owner, const QString& button, QString* text) {
  answerNextModal<QMessageBox>(owner, [button, text](QMessageBox* box) {
    *text = box->text();
    for (QAbstractButton* b : box->buttons())
      if (b->text() == button) b->click();
  });
}

}  // namespace atelier::testing
