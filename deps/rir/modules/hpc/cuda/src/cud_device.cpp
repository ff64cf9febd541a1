/*
 * Selects the CUDA device for the calling thread and reports device facts to the log. The first
 * ChooseDevice call in the process logs the device information and ranks the devices by compute
 * capability under a mutex; the winner is kept in g_best_device and serves every later request
 * with a negative index. The current device belongs to each host thread, so every thread that
 * needs a particular device has to choose it itself. The plain queries return a fallback value on
 * failure instead of a status.
 */
#include "rir/cud/cud_device.h"

#include <cuda_runtime_api.h>

#include <mutex>

#include "llog/llog.h"

namespace rir {

std::string CachePreferName(int32_t value) {
  switch (value) {
    case cudaFuncCachePreferNone:
      return "cache prefer none";
    case cudaFuncCachePreferShared:
      return "cache prefer shared";
    case cudaFuncCachePreferL1:
      return "cache prefer L1";
    case cudaFuncCachePreferEqual:
      return "cache prefer equal";
    // Also reached by the -1 that ChooseDevice passes when its cache query writes nothing.
    default:
      return "invalid value";
  }
}

namespace cud {
namespace {

std::mutex& DeviceMutex() {
  // Allocated and never deleted, so the mutex stays usable while other static objects are being
  // destroyed at exit.
  static std::mutex* mutex = new std::mutex;
  return *mutex;
}

// -1 until the first ChooseDevice; never changed afterwards.
int32_t g_best_device = -1;

// Major 8 with minor 6 gives 8.6, so a higher major version outranks any single-digit minor one.
float Capability(const cudaDeviceProp& prop) {
  return static_cast<float>(prop.minor / 10.0f + prop.major);
}

// The call's result is not looked at; an attribute the runtime does not write shows up as 0 in the
// log.
int32_t Attribute(cudaDeviceAttr attr, int32_t device) {
  int value = 0;
  cudaDeviceGetAttribute(&value, attr, device);
  return value;
}

}  // namespace

Status CudDevice::ChooseDevice(int32_t device) {
  {
    // Held during the whole ranking, so threads arriving meanwhile wait and then find the choice
    // made. It is taken even for an explicit device, which means the first call always logs the
    // device information.
    std::lock_guard<std::mutex> lock(DeviceMutex());
    if (g_best_device < 0) {
      ShowDeviceInfo();
      // Stays -1 if the runtime writes nothing; the loop then does not run and device 0 is stored
      // as best.
      int count = -1;
      cudaGetDeviceCount(&count);
      int32_t best = 0;
      float best_value = 0.0f;
      for (int i = 0; i < count; ++i) {
        cudaDeviceProp prop{};
        // A device whose properties cannot be read is left out of the ranking, without ending it.
        if (cudaGetDeviceProperties(&prop, i) != cudaSuccess) continue;
        const float value = Capability(prop);
        // Strictly greater, so among equals the lowest index wins: capabilities 7.5, 8.6 and 8.6
        // choose device 1.
        if (value > best_value) {
          best_value = value;
          best = i;
        }
      }
      g_best_device = best;
    }
  }
  // Never negative: the best index is at least 0 after the block above. It can be read without the
  // lock because it does not change once set.
  const int32_t chosen = device < 0 ? g_best_device : device;

  int current = -1;
  cudaGetDevice(&current);
  // Nothing to switch, so the checks and the log line below are skipped. If the runtime wrote no
  // value, current is -1 and cannot match.
  if (current == chosen) return Status();

  int count = -1;
  cudaGetDeviceCount(&count);
  // Covers both a machine without devices and a count that was never written.
  if (count < 1) {
    LLOG(ERROR) << "cuda device count:" << count;
    return Status(kCudaError, "no cuda device");
  }
  // Tests the caller's index, not the chosen one; a negative request passes, since its device came
  // from the ranking.
  if (device >= count) {
    LLOG(ERROR) << "device count:" << count << " < choose dev:" << device;
    return Status(kCudaError, "choose not exist device");
  }
  // From here on the thread's current device is changed, even if the properties query below fails
  // and its status is returned.
  CUD_RETURN_IF_ERROR(cudaSetDevice(chosen), "cudaSetDevice fail", ERROR);
  cudaDeviceProp prop{};
  CUD_RETURN_IF_ERROR(cudaGetDeviceProperties(&prop, chosen), "cudaGetDeviceProperties fail", ERROR);
  // Left as "invalid value" when the query itself fails.
  cudaFuncCache config = static_cast<cudaFuncCache>(-1);
  cudaDeviceGetCacheConfig(&config);
  LLOG(INFO) << "choose device:" << chosen << " compute capability:" << Capability(prop)
             << " cache config:" << CachePreferName(static_cast<int32_t>(config));
  return Status();
}

int32_t CudDevice::CurrentDevice() {
  int device = -1;
  cudaGetDevice(&device);
  return device;
}

int32_t CudDevice::DeviceCount() {
  int count = -1;
  cudaGetDeviceCount(&count);
  return count;
}

// Destroys the allocations and state this process holds on the current device, so buffers,
// textures and streams there must not be used afterwards. A failure is only logged, and the stored
// best device is kept.
void CudDevice::ResetDevice() {
  const cudaError_t err = cudaDeviceReset();
  if (err != cudaSuccess)
    ReportCudaError(err, "cudaDeviceReset fail", LLOG_FILE, __LINE__, LLOG_ERROR);
}

float CudDevice::ComputeCapability() {
  // CurrentDevice turns a failed query into -1, which is tested here because no error code is left
  // to report.
  const int32_t device = CurrentDevice();
  if (device < 0) {
    LLOG(ERROR) << "cudaGetDevice error";
    return 0.0f;
  }
  cudaDeviceProp prop{};
  const cudaError_t err = cudaGetDeviceProperties(&prop, device);
  if (err != cudaSuccess) {
    ReportCudaError(err, "cudaGetDeviceProperties fail", LLOG_FILE, __LINE__, LLOG_ERROR);
    return 0.0f;
  }
  return Capability(prop);
}

// Logs versions, limits and then one block per device. Any checked call that fails ends the report
// early with an error line; ChooseDevice goes on regardless, as nothing is returned.
void CudDevice::ShowDeviceInfo() {
  // Takes the line number as an argument so the log names the failing call rather than this
  // lambda; the returned status is dropped.
  auto report = [](cudaError_t err, const char* label, int line) {
    ReportCudaError(err, label, LLOG_FILE, line, LLOG_ERROR);
  };
  int runtime = 0;
  int driver = 0;
  cudaError_t err = cudaRuntimeGetVersion(&runtime);
  if (err != cudaSuccess) return report(err, "cudaRuntimeGetVersion fail", __LINE__);
  err = cudaDriverGetVersion(&driver);
  if (err != cudaSuccess) return report(err, "cudaDriverGetVersion fail", __LINE__);
  // CUDA packs versions as major * 1000 + minor * 10: 12040 prints as 12.4.
  LLOG(INFO) << "driver version:" << driver / 1000 << "." << (driver % 1000) / 10
             << " runtime version:" << runtime / 1000 << "." << (runtime % 1000) / 10;

  size_t stack = 0;
  size_t heap = 0;
  // These limits belong to the current device, not to each listed one. The results are not looked
  // at, so an unread limit prints as 0K.
  cudaDeviceGetLimit(&stack, cudaLimitStackSize);
  cudaDeviceGetLimit(&heap, cudaLimitMallocHeapSize);
  int count = 0;
  err = cudaGetDeviceCount(&count);
  if (err != cudaSuccess) return report(err, "cudaGetDeviceCount fail", __LINE__);
  LLOG(INFO) << "cuda device count:" << count << " stack size:" << stack / 1024
             << "K heap size:" << heap / 1024 << "K";

  for (int i = 0; i < count; ++i) {
    const int32_t warp = Attribute(cudaDevAttrWarpSize, i);
    const int32_t tex_w = Attribute(cudaDevAttrMaxTexture2DWidth, i);
    const int32_t tex_h = Attribute(cudaDevAttrMaxTexture2DHeight, i);
    const int32_t surf_w = Attribute(cudaDevAttrMaxSurface2DWidth, i);
    const int32_t surf_h = Attribute(cudaDevAttrMaxSurface2DHeight, i);
    const int32_t grid_x = Attribute(cudaDevAttrMaxGridDimX, i);
    const int32_t grid_y = Attribute(cudaDevAttrMaxGridDimY, i);
    const int32_t grid_z = Attribute(cudaDevAttrMaxGridDimZ, i);
    const int32_t block_x = Attribute(cudaDevAttrMaxBlockDimX, i);
    const int32_t block_y = Attribute(cudaDevAttrMaxBlockDimY, i);
    const int32_t block_z = Attribute(cudaDevAttrMaxBlockDimZ, i);
    const int32_t overlap = Attribute(cudaDevAttrGpuOverlap, i);
    const int32_t managed = Attribute(cudaDevAttrManagedMemory, i);
    const int32_t managed_host = Attribute(cudaDevAttrDirectManagedMemAccessFromHost, i);
    // Fields the device-property record of this toolkit no longer carries.
    const int32_t clock_rate = Attribute(cudaDevAttrClockRate, i);
    const int32_t compute_mode = Attribute(cudaDevAttrComputeMode, i);
    const int32_t memory_clock = Attribute(cudaDevAttrMemoryClockRate, i);

    cudaDeviceProp prop{};
    err = cudaGetDeviceProperties(&prop, i);
    // Ends the whole listing, so later devices are not shown; the ranking in ChooseDevice skips
    // such a device instead.
    if (err != cudaSuccess) return report(err, "cudaGetDeviceProperties fail", __LINE__);

    LLOG(INFO) << "device:" << i << " name:" << prop.name << " ComputeCapability:" << prop.major
               << "." << prop.minor;
    LLOG(INFO) << "warpSize:" << warp << " clockRate:" << clock_rate
               << " concurrentKernels:" << prop.concurrentKernels << "  computeMode:" << compute_mode
               << " asyncEngineCount:" << prop.asyncEngineCount << " overlap:" << overlap;
    // Integer division rounds down, so a size just under a whole unit prints as the unit below.
    LLOG(INFO) << "totalGlobalMem:" << prop.totalGlobalMem / (1024 * 1024) << "M"
               << " totalConstMem:" << prop.totalConstMem / 1024 << "K"
               << " sharedMemPerBlock:" << prop.sharedMemPerBlock / 1024 << "K"
               << " L2CacheSize:" << prop.l2CacheSize / 1024 << "K";
    LLOG(INFO) << "globalL1CacheSupported:" << prop.globalL1CacheSupported
               << " localL1CacheSupported:" << prop.localL1CacheSupported
               << " canMapHostMemory:" << prop.canMapHostMemory
               << " supportManagedMemory:" << managed << " managedMemAccessFromHost:" << managed_host
               << " memoryClockRate:" << memory_clock;
    LLOG(INFO) << "maxGridSize:" << grid_x << " " << grid_y << " " << grid_z
               << " maxBlockSie:" << block_x << " " << block_y << " " << block_z
               << " maxThreadsPerBlock:" << prop.maxThreadsPerBlock;
    LLOG(INFO) << "MaxTexture2DWidth:" << tex_w << " MaxTexture2DHeight:" << tex_h
               << " MaxSurface2DWidth:" << surf_w << " MaxSurface2DHeight:" << surf_h;
  }
}

}  // namespace cud
}  // namespace rir
