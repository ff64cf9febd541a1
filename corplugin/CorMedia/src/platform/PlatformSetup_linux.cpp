#include "PlatformSetup.h"

namespace cormedia {

// No socket library needs starting here.
int PlatformSetupStage0() { return 0; }

}  // namespace cormedia
