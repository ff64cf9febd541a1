// atelier::CustomEventHandler: the main window's event filter that turns a
// posted toast request into the window's toast, on the GUI thread.
#pragma once

#include <QObject>

namespace atelier {

class CustomEventHandler : public QObject {
  Q_OBJECT

 public:
  explicit CustomEventHandler(QObject* parent = nullptr) : QObject(parent) {}

  // Consumes only a toast request to the application's main window, whose
  // ShowToast(QString, int) it calls with the text and the duration in ms.
  bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace atelier
