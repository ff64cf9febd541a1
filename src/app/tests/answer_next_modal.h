// The window tests' answer to the next modal widget of a kind: a timer owned
// by `owner` waits for a visible widget of type W to become the active modal
// widget, then stops and hands it to `answer` once.
#pragma once

#include <QApplication>
#include <QObject>
#include <QTimer>
#include <QWidget>

#include <utility>

namespace atelier::testing {

template <typename W, typename Answer>
void answerNextModal(QObject* owner, Answer answer) {
  auto* timer = new QTimer(owner);
  timer->setInterval(20);
  QObject::connect(timer, &QTimer::timeout, [timer, answer = std::move(answer)]() mutable {
    auto* widget = qobject_cast<W*>(QApplication::activeModalWidget());
    if (widget == nullptr || !widget->isVisible()) return;
    timer->stop();
    timer->deleteLater();
    answer(widget);
  });
  timer->start();
}

}  // namespace atelier::testing
