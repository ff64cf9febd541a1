// The main window's event filter for toast requests.
#include "app/custom_event_handler.h"

#include <QMetaObject>

#include "app/atelier_application.h"
#include "app/custom_events.h"
#include "llog/llog.h"

namespace atelier {

bool CustomEventHandler::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != ToastRequestEvent::kType) return false;
  const AtelierApplication* app = AtelierApplication::instance();
  if (app == nullptr || watched == nullptr || watched != app->mainWindow()) return false;
  const auto* toast = dynamic_cast<const ToastRequestEvent*>(event);
  if (toast == nullptr) return false;
  if (!QMetaObject::invokeMethod(watched, "ShowToast", Qt::DirectConnection, Q_ARG(QString, toast->text()),
                                 Q_ARG(int, static_cast<int>(toast->durationMs()))))
    LLOG(WARNING) << "The main window has no ShowToast(QString, int)";
  return true;
}

}  // namespace atelier
