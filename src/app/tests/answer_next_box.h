// The window tests' answer to a modal box with buttons of their own texts
// (the close handler's Yes/No questions): a timer owned by `owner` waits for
// the box to become the active modal widget, keeps its text and clicks the
// button of the given text.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QObject>
#include <QString>
#include <QTimer>

namespace atelier::testing {

inline void answerNextBox(QObject* owner, const QString& button, QString* text) {
  auto* timer = new QTimer(owner);
  timer->setInterval(20);
  QObject::connect(timer, &QTimer::timeout, [timer, button, text] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr) return;
    *text = box->text();
    timer->stop();
    for (QAbstractButton* b : box->buttons())
      if (b->text() == button) b->click();
  });
  timer->start();
}

}  // namespace atelier::testing
