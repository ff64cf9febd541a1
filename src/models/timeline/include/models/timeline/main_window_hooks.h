// The two main-window services that the speed-ramp track calls: committing a
// project change (saving the project file, optionally refreshing the window
// title) and the play-rate toast. The main window fills them in when it is
// built; a track made with this holder calls them, copies and tracks made
// without a project have no holder and call nothing.
#pragma once

#include <functional>

namespace atelier {

struct MainWindowHooks {
  std::function<void(bool updateTitle)> commitProjectChange;
  std::function<void()> showPlayRateToast;
};

// The process-wide holder (empty until the main window registers).
MainWindowHooks& mainWindowHooks();

}  // namespace atelier
