/*
 * Keeps one device index for the process, with −1 meaning none, and applies it through the CUDA
 * runtime. setDevice stores the index, checkDevice applies it again on the calling thread, since
 * CUDA's current device is a per-thread setting, and printDeviceInfo reads it. The build without
 * CUDA keeps the same interface with fixed failure results.
 */
#include "Cuda/CudaDevice.h"

#include <cstdio>
#include <mutex>

#include "llog/llog.h"

#if COR_WITH_CUDA
#include <cuda_runtime_api.h>
#endif

namespace cor {
namespace {

// A function-local static is built on first use, so the lock also works during another file's
// static initialisation.
std::mutex& deviceMutex() {
  static std::mutex m;
  return m;
}
int rememberedDevice = -1;  // guarded by deviceMutex()

}  // namespace

#if COR_WITH_CUDA

std::vector<int> CudaDevice::getValidDevices() {
  std::vector<int> devices;
  int count = 0;
  if (cudaGetDeviceCount(&count) != cudaSuccess || count <= 0) {
    cudaGetLastError();  // a missing driver leaves its error behind
    return devices;
  }
  for (int i = 0; i < count; ++i) {
    cudaDeviceProp p{};
    // Skipped devices leave gaps: if device 0 of 3 fails here, the result is {1, 2}, so use the
    // values, not their positions.
    if (cudaGetDeviceProperties(&p, i) != cudaSuccess || p.major < 1) continue;
    LLOG(INFO) << "\n CUDA Device Info:"
               << "\n Name:              " << p.name
               << "\n TotalGlobalMem:    " << (p.totalGlobalMem >> 20) << "M"
               << "\n SharedMemPerBlock: " << (p.sharedMemPerBlock >> 10) << "K"
               << "\n MaxThreadsPerBlock: " << p.maxThreadsPerBlock;
    devices.push_back(i);
  }
  return devices;
}

bool CudaDevice::setDevice(int device) {
  std::lock_guard<std::mutex> lock(deviceMutex());
  // The lock spans the switch and the store, so concurrent calls cannot leave the index out of
  // step with the last switch.
  if (cudaSetDevice(device) != cudaSuccess) {
    cudaGetLastError();
    rememberedDevice = -1;
    return false;
  }
  rememberedDevice = device;
  return true;
}

bool CudaDevice::checkDevice() {
  std::lock_guard<std::mutex> lock(deviceMutex());
  if (rememberedDevice < 0) return false;
  if (cudaSetDevice(rememberedDevice) != cudaSuccess) {
    cudaGetLastError();
    rememberedDevice = -1;
    return false;
  }
  return true;
}

float CudaDevice::printDeviceInfo() {
  int device;
  {
    // Only the copy needs the lock; the queries and printing below run without blocking other
    // callers.
    std::lock_guard<std::mutex> lock(deviceMutex());
    device = rememberedDevice;
  }
  cudaDeviceProp p{};
  if (device < 0 || cudaGetDeviceProperties(&p, device) != cudaSuccess) {
    cudaGetLastError();
    return 0.0f;
  }
  int driver = 0, runtime = 0;
  cudaDriverGetVersion(&driver);
  cudaRuntimeGetVersion(&runtime);
  std::printf("\nDevice %d: \"%s\"\n", device, p.name);
  // CUDA packs versions as 1000 × major + 10 × minor: 12040 prints as 12.4.
  std::printf("  CUDA Driver Version / Runtime Version          %d.%d / %d.%d\n", driver / 1000,
              (driver % 100) / 10, runtime / 1000, (runtime % 100) / 10);
  std::printf("  CUDA Capability Major/Minor version number:    %d.%d\n", p.major, p.minor);
  return static_cast<float>(p.major) + static_cast<float>(p.minor) / 10.0f;
}

#else  // built without CUDA

std::vector<int> CudaDevice::getValidDevices() { return {}; }

bool CudaDevice::setDevice(int) {
  std::lock_guard<std::mutex> lock(deviceMutex());
  rememberedDevice = -1;
  return false;
}

bool CudaDevice::checkDevice() {
  std::lock_guard<std::mutex> lock(deviceMutex());
  return false;
}

float CudaDevice::printDeviceInfo() { return 0.0f; }

#endif

}  // namespace cor
