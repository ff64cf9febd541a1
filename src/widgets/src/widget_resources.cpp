/*
 * Registers two sets of compiled-in Qt resources, once per process however often it is called.
 */
#include "widgets/widget_resources.h"

#include <QtGlobal>

// Kept at global scope because Q_INIT_RESOURCE cannot be used inside a namespace.
static void registerWidgetResources() {
  Q_INIT_RESOURCE(widgets);
  Q_INIT_RESOURCE(icons);
}

namespace atelier {

void initWidgetResources() {
  static const bool once = (registerWidgetResources(), true);
  (void)once;
}

}  // namespace atelier
