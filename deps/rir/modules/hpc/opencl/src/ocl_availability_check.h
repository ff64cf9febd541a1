// The OpenCL 2 verdict on one device's facts (steps after device creation).
#pragma once

#include <string>

#include "rir/ocl_device.h"

namespace rir::ocl_check {

// Major number of "major.minor"; -1 when it does not start with digits.
int MajorVersion(const std::string& number);

// Version 2 or later, the 2.0 queue entry point present, not a refused
// vendor. Logs why not. May throw CLException.
bool Opencl2Usable(const oclDevice& device);

}  // namespace rir::ocl_check
