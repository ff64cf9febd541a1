#pragma once
// Process-wide Qt platform set-up of the engine and the offscreen surface
// pool used by engine instances that render without a widget.
#include <string>

#include "rir/status.h"

class QCoreApplication;
class QOffscreenSurface;

namespace Oryol {

// Before the Qt application object exists: whether the Qt platform plug-in
// the process will load can reach its display. Qt ends a process whose
// display cannot be opened (abort); a program asks first and ends with its
// own message. The plug-in is the one "-platform NAME" on the command line or
// QT_QPA_PLATFORM names, else the default; for the X11 plug-in (the default
// here) the display is "-display NAME" or DISPLAY, tried once. Plug-ins
// without a display of their own (offscreen, minimal) always pass; on false,
// *why (if given) says what is missing. One file per platform
// (qtDisplay_linux.cpp).
bool PlatformDisplayAvailable(int argc, char** argv, std::string* why = nullptr);

// Before the Qt application object exists: default surface format OpenGL 3.3
// core profile with a 24-bit depth buffer. Once per process.
void PlatformSetupStage0();
// Right after the Qt application object was created (handle must not be
// null): lets contexts be made current on other threads than their
// creator's, and creates the surface pool. Once per process.
void PlatformSetupStage1(QCoreApplication* handle);

// Whether a GL_RENDERER text names a rasteriser on the CPU (llvmpipe,
// softpipe, swrast, SwiftShader).
bool IsSoftwareRenderer(const std::string& renderer);
// The GL_VENDOR, GL_RENDERER and GL_VERSION texts of a context made for an
// offscreen surface (GUI thread, needs the Qt application). Asked of the
// driver once a process, the first answer kept: the engine widgets and the
// timeline both choose by it at start-up. All empty when no context could
// be made (then asked again next time).
struct RendererStrings {
  std::string vendor;
  std::string renderer;
  std::string version;
};
RendererStrings ProbeRendererStrings();

// Number of pooled surfaces, and how many of them carry the multisample tag.
constexpr int OffscreenSurfacePoolSize = 15;
constexpr int OffscreenSurfacePoolMultisample = OffscreenSurfacePoolSize * 2 / 3;

// The first free pool surface with the requested tag, or null when all of
// them are in use: then *status (if given) says so and the caller goes on.
// Any thread.
QOffscreenSurface* OffscreenSurfacePoolAcquire(bool multisample, rir::Status* status = nullptr);
// Gives a surface back; null is ignored. Any thread.
void OffscreenSurfacePoolRelease(QOffscreenSurface* surface);

}  // namespace Oryol
