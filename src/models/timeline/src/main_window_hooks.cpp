/*
 * Hands out one shared set of hooks, built on first call.
 */
#include "models/timeline/main_window_hooks.h"

namespace atelier {

MainWindowHooks& mainWindowHooks() {
  static MainWindowHooks hooks;
  return hooks;
}

}  // namespace atelier
