// Choice of the CUDA device for the calling thread and the device facts.
#pragma once

#include <cstdint>
#include <string>

#include "rir/cud/cud_error.h"
#include "rir/status.h"

namespace rir {

// Name of a CUDA function-cache preference (0..3), "invalid value" otherwise.
std::string CachePreferName(int32_t value);

namespace cud {

class CudDevice {
 public:
  CudDevice() = delete;

  // Makes `device` (negative: the best device, chosen once per process) the
  // calling thread's current device.
  static Status ChooseDevice(int32_t device);
  // -1 when the runtime writes no value.
  static int32_t CurrentDevice();
  // -1 when the runtime writes no value.
  static int32_t DeviceCount();
  static void ResetDevice();
  // minor / 10 + major of the current device; 0.0 after a logged failure.
  static float ComputeCapability();
  // Writes the device-information block to the log.
  static void ShowDeviceInfo();
};

}  // namespace cud
}  // namespace rir
