// Windows: stage 0 starts Windows sockets 1.1 (stage 1 is PlatformSetup.cpp).
// Not built here.
#include <winsock2.h>

#include "PlatformSetup.h"

namespace cormedia {

int PlatformSetupStage0() {
  static int result = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(1, 1), &data) == 0 ? 0 : -1;
  }();
  return result;
}

}  // namespace cormedia
