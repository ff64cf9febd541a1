// What a piece of code logs while a capture lives (the capture all modules'
// tests share).
#pragma once

#include "llog_testing/log_capture.h"

namespace cor::testing_support {

using LogCapture = llog_testing::LogCapture;

}  // namespace cor::testing_support
