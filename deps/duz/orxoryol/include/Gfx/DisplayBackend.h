#pragma once
// The platform back end of the graphics module: the display manager that
// every graphics set-up creates. Without an installed back end it is the Qt
// display manager (the App's widget bridge, or pooled Qt offscreen
// surfaces); a program without Qt windows of its own installs another one
// once, before its first graphics set-up (the media-source library installs
// its GLFW window pool this way).
#include <memory>

namespace Oryol {
namespace _priv {
class displayMgrBase;
}

using DisplayManagerFactory = std::unique_ptr<_priv::displayMgrBase> (*)();

// Installs the factory for the rest of the process; null restores the Qt
// display manager. Graphics set-ups already made keep their manager.
void SetDisplayBackend(DisplayManagerFactory factory);
DisplayManagerFactory GetDisplayBackend();
// A new display manager of the installed back end.
std::unique_ptr<_priv::displayMgrBase> MakeDisplayManager();

// For a back end's SetupDisplay, with its context current on the calling
// thread: the OpenGL function loader (once per process, it checks for
// OpenGL 3.3) and the renderer's capability table (desktop core profile).
void SetupGLOnCurrentContext();

}  // namespace Oryol
