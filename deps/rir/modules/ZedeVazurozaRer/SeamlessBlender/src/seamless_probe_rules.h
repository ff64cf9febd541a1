// The decisions of the facade's device probes, apart from the device layers
// so that they can be checked with made-up devices.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace cor::seamless_probe {

// What the CUDA runtime says of one device; `ok` false when it said nothing.
struct CudaDeviceFacts {
  bool ok = false;
  int major = 0;
  std::string name;
  std::size_t totalGlobalMem = 0;
  std::size_t sharedMemPerBlock = 0;
  int maxThreadsPerBlock = 0;
};

// The first of `count` devices whose facts were read and whose compute
// capability major version is 1 or more; −1 when none is.
int firstUsableCudaDevice(int count, const std::function<CudaDeviceFacts(int)>& facts);

// The device information line: name, global memory in MiB, shared memory per
// block in KiB and the maximum threads per block.
std::string cudaDeviceInfoLine(const CudaDeviceFacts& facts);

}  // namespace cor::seamless_probe
