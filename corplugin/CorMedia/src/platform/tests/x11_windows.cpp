/*
 * Asks the X server, through Xlib, which named windows this process owns and how a single GLFW
 * window stands there. The listing opens its own display connection and walks the window tree
 * recursively from the root, while the two queries about one window go through GLFW's connection
 * and so need GLFW initialised on X11.
 */
#include "x11_windows.h"

#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3.h>
#include <GLFW/glfw3native.h>
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <cstdio>

namespace cormedia_test {

namespace {

// The window's _NET_WM_PID, or -1.
long windowPid(Display* display, Window window) {
  // True asks only for an atom that already exists: when there is none, no window can carry the
  // property.
  const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", True);
  if (pidAtom == 0) return -1;
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  long pid = -1;
  if (XGetWindowProperty(display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after,
                         &data) == Success &&
      data && count == 1 && format == 32) {
    // Xlib hands over format 32 items as C longs, eight bytes each on 64-bit Linux, so the value
    // is read as unsigned long and not as a 32-bit integer.
    pid = static_cast<long>(*reinterpret_cast<unsigned long*>(data));
  }
  if (data) XFree(data);
  return pid;
}

void collectNames(Display* display, Window window, std::vector<std::string>& names) {
  char* name = nullptr;
  if (windowPid(display, window) == static_cast<long>(getpid()) && XFetchName(display, window, &name) && name) {
    names.emplace_back(name);
    XFree(name);
  }
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  // A window gone by now ends only its own branch; its siblings are still visited.
  if (!XQueryTree(display, window, &root, &parent, &children, &count)) return;
  for (unsigned int i = 0; i < count; i++) collectNames(display, children[i], names);
  if (children) XFree(children);
}

// Other programs on the same display (tests running beside these) destroy
// their windows while the tree is walked: a window gone between the listing
// and its query is skipped, not an error that ends the process.
int ignoreVanishedWindow(Display*, XErrorEvent* event) {
  if (event->error_code == BadWindow) return 0;
  char text[256] = {0};
  XGetErrorText(event->display, event->error_code, text, sizeof(text));
  std::fprintf(stderr, "X error while listing windows: %s\n", text);
  return 0;
}

}  // namespace

std::vector<std::string> XWindowNames() {
  std::vector<std::string> names;
  Display* display = XOpenDisplay(nullptr);
  if (!display) return names;
  XSync(display, False);
  const XErrorHandler previous = XSetErrorHandler(ignoreVanishedWindow);
  collectNames(display, DefaultRootWindow(display), names);
  // The error handler is process-wide: this sync brings in the errors of requests still under way
  // before the previous handler returns.
  XSync(display, False);
  XSetErrorHandler(previous);
  XCloseDisplay(display);
  return names;
}

std::string XNameOf(GLFWwindow* window) {
  if (!window) return {};
  char* name = nullptr;
  std::string result;
  if (XFetchName(glfwGetX11Display(), glfwGetX11Window(window), &name) && name) {
    result = name;
    XFree(name);
  }
  return result;
}

bool XIsUnmapped(GLFWwindow* window) {
  XWindowAttributes attrs{};
  if (!XGetWindowAttributes(glfwGetX11Display(), glfwGetX11Window(window), &attrs)) return false;
  // A mapped window under an unmapped ancestor is IsUnviewable, which does not count as unmapped
  // here.
  return attrs.map_state == IsUnmapped;
}

}  // namespace cormedia_test
