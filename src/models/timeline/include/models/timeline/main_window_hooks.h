// The main-window services that the timeline's tracks and models call:
// committing a project change (saving the project file, optionally refreshing
// the window title), the play-rate toast and the view the player shows now.
// The main window fills them in when it is built; a track made with this
// holder calls them, copies and tracks made without a project have no holder
// and call nothing.
#pragma once

#include <functional>

#include "models/timeline/camera_transform.h"

namespace atelier {

struct MainWindowHooks {
  std::function<void(bool updateTitle)> commitProjectChange;
  std::function<void()> showPlayRateToast;
  std::function<CameraTransform()> currentCameraTransform;
};

// The process-wide holder (empty until the main window registers).
MainWindowHooks& mainWindowHooks();

}  // namespace atelier
