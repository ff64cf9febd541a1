#pragma once
// The library's platform set-up, run once per process on the host's
// initialising thread before any graphics set-up: stage 0 starts the
// platform's socket library (nothing on Linux), stage 1 initialises GLFW,
// makes the pool of 15 hidden windows and installs the GLFW display manager
// as the engine's display back end. Both answer 0, or -1 on failure; later
// calls answer the first call's result.
namespace cormedia {

constexpr int kOffscreenWindowCount = 15;

int PlatformSetupStage0();
int PlatformSetupStage1();

}  // namespace cormedia
