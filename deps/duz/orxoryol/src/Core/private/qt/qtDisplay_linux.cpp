// Whether the X11 display can be opened, asked of libxcb (which Qt's X11
// plug-in loads anyway) through dlopen, so that the engine links no X
// library of its own.
#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "Core/private/qt/qtPlatform.h"

namespace Oryol {

namespace {

// The value after "-NAME" (or "--NAME"), or null.
const char* argumentValue(int argc, char** argv, const char* name) {
  for (int i = 1; i + 1 < argc; ++i) {
    const char* a = argv[i];
    if (a[0] != '-') continue;
    if (a[1] == '-') ++a;
    if (std::strcmp(a + 1, name) == 0) return argv[i + 1];
  }
  return nullptr;
}

// 1 when the display opens, 0 when it does not, -1 when libxcb is not there
// to ask (then Qt is left to try).
int xcbDisplayOpens(const char* display) {
  void* xcb = dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL);
  if (xcb == nullptr) return -1;
  using Connect = void* (*)(const char*, int*);
  using HasError = int (*)(void*);
  using Disconnect = void (*)(void*);
  const auto connect = reinterpret_cast<Connect>(dlsym(xcb, "xcb_connect"));
  const auto hasError = reinterpret_cast<HasError>(dlsym(xcb, "xcb_connection_has_error"));
  const auto disconnect = reinterpret_cast<Disconnect>(dlsym(xcb, "xcb_disconnect"));
  int opens = -1;
  if (connect != nullptr && hasError != nullptr && disconnect != nullptr) {
    void* connection = connect(display, nullptr);
    opens = connection != nullptr && hasError(connection) == 0 ? 1 : 0;
    // xcb_disconnect also frees the error connection xcb_connect returns.
    if (connection != nullptr) disconnect(connection);
  }
  dlclose(xcb);
  return opens;
}

}  // namespace

bool PlatformDisplayAvailable(int argc, char** argv, std::string* why) {
  const char* chosen = argumentValue(argc, argv, "platform");
  if (chosen == nullptr) chosen = std::getenv("QT_QPA_PLATFORM");
  // In a Wayland session Qt may choose its Wayland plug-in by itself.
  const char* session = std::getenv("XDG_SESSION_TYPE");
  if ((chosen == nullptr || chosen[0] == '\0') && session != nullptr && std::strcmp(session, "wayland") == 0)
    return true;
  std::string platform = chosen != nullptr && chosen[0] != '\0' ? chosen : "xcb";
  // A list of plug-ins to try in turn is Qt's to walk.
  if (platform.find(';') != std::string::npos) return true;
  platform = platform.substr(0, platform.find(':'));
  if (platform != "xcb") return true;
  const char* display = argumentValue(argc, argv, "display");
  if (display == nullptr) display = std::getenv("DISPLAY");
  if (display == nullptr || display[0] == '\0') {
    if (why != nullptr) *why = "no display: DISPLAY is not set";
    return false;
  }
  if (xcbDisplayOpens(display) == 0) {
    if (why != nullptr) *why = std::string("the display ") + display + " cannot be opened";
    return false;
  }
  return true;
}

}  // namespace Oryol
