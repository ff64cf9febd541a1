// The one OpenCL device of the process: the first platform's first GPU
// device (any device type when the platform has no GPU). Created on first use
// and never destroyed; its facts do not change after creation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>

#include "rir/opencl_core.h"

namespace rir {

class oclDevice {
 public:
  oclDevice() = default;
  ~oclDevice();
  oclDevice(const oclDevice&) = delete;
  oclDevice& operator=(const oclDevice&) = delete;

  // The process device, never null. The first call creates it under the
  // device mutex; a failed creation leaves a partly filled device and is not
  // retried. A CLException from the runtime loader passes through.
  static oclDevice* DefaultDevice();
  // The mutex that guards creation (also taken by oclSession::create).
  static std::mutex& DeviceMutex();
  // Creates the process device if there is none; call with DeviceMutex held.
  static oclDevice* DefaultDeviceLocked();

  // 0 on success, -1 on failure.
  int32_t Create();
  int32_t getDeviceInfo();
  void logDeviceInfo() const;

  // The stored address alignment for a reported one: values below 64 that
  // divide 64 become 64, 0 (no image support) becomes 64, others stay.
  static uint32_t AddressAlignmentFor(uint32_t reported);

  cl_platform_id platform = nullptr;
  cl_device_id device = nullptr;
  char* name = nullptr;
  char* vendor = nullptr;
  char* extensions = nullptr;
  char* version = nullptr;
  char* driverVersion = nullptr;
  uint64_t cacheSize = 0;
  uint32_t cacheLineSize = 0;
  size_t preferredSize = 0;
  uint32_t pitchAlignment = 0;  // pixels; 0 means no padding
  uint32_t addrAlignment = 0;   // bytes
  uint64_t svmCapabilities = 0;
  bool fineGrainSvm = false;
  bool hostImport = false;
  bool glShare = false;
};

}  // namespace rir
