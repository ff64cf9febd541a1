// Log lines of the template blender tests: what a piece of code writes while a
// capture lives (V and I lines on standard output, W and E on standard error).
#pragma once

#include <string>

#include "llog_testing/log_capture.h"

namespace cor::testutil {

using LogCapture = llog_testing::LogCapture;
using llog_testing::occurrences;

}  // namespace cor::testutil
