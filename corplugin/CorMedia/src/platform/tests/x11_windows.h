#pragma once
// What the X server knows of windows (kept apart: Xlib's macros clash with
// the engine's names).
#include <string>
#include <vector>

struct GLFWwindow;

namespace cormedia_test {

// WM_NAME of every window below the default root of $DISPLAY that this
// process made (_NET_WM_PID).
std::vector<std::string> XWindowNames();
// WM_NAME of a GLFW window; empty for null.
std::string XNameOf(GLFWwindow* window);
// Whether the GLFW window is unmapped on its X server.
bool XIsUnmapped(GLFWwindow* window);

}  // namespace cormedia_test
