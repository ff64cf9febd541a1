/*
 * Picks one OpenCL device and keeps its facts for the whole process. The first DefaultDevice call
 * makes the shared object under DeviceMutex and runs Create, which chooses platform and device and
 * ends in getDeviceInfo. That reads texts, numbers and SVM capabilities in a fixed order and stops
 * with -1 at the first failure. The flags fineGrainSvm, hostImport and glShare are derived last,
 * so they mean something only after a probe that returned 0.
 */
#include "rir/ocl_device.h"

#include <cstdlib>
#include <cstring>

#include "llog/llog.h"

namespace rir {

namespace {
oclDevice* g_device = nullptr;

// Streaming a null char pointer is undefined, so a text that was not filled is logged as empty.
const char* Text(const char* s) { return s ? s : ""; }
}  // namespace

oclDevice::~oclDevice() {
  std::free(name);
  std::free(vendor);
  std::free(extensions);
  std::free(version);
  std::free(driverVersion);
}

std::mutex& oclDevice::DeviceMutex() {
  static std::mutex mutex;
  return mutex;
}

// The caller must hold DeviceMutex; as std::mutex is not recursive, code holding it calls this and
// not DefaultDevice. The pointer is stored before Create runs and its result is dropped, so a
// failed probe is not repeated and callers get a non-null object either way.
oclDevice* oclDevice::DefaultDeviceLocked() {
  if (!g_device) {
    g_device = new oclDevice();
    g_device->Create();
  }
  return g_device;
}

oclDevice* oclDevice::DefaultDevice() {
  std::lock_guard<std::mutex> lock(DeviceMutex());
  return DefaultDeviceLocked();
}

// Raises small alignments to 64 where that still satisfies the device: 0 and 16 give 64, 128 stays
// 128, and 48 stays 48 because 64 is not a multiple of it.
uint32_t oclDevice::AddressAlignmentFor(uint32_t reported) {
  if (reported == 0) return 64;
  if (reported < 64 && 64 % reported == 0) return 64;
  return reported;
}

int32_t oclDevice::Create() {
  cl_uint platforms = 0;
  // The count starts at 0, so a call that fails without writing it also ends as "no platform".
  // Only the first platform is considered.
  clGetPlatformIDs(1, &platform, &platforms);
  if (platforms == 0) {
    LLOG(ERROR) << "no opencl platform found";
    return -1;
  }
  cl_int err = clGetDeviceIDs(platform, CL_DEVICE_TYPE_GPU, 1, &device, nullptr);
  if (err != CL_SUCCESS) {
    // Machines without a GPU (CI, PoCL) still get OpenCL on their first device.
    LLOG(INFO) << "no opencl GPU device (clGetDeviceIDs:" << err
               << "), using the first device of any type";
    device = nullptr;
    err = clGetDeviceIDs(platform, CL_DEVICE_TYPE_ALL, 1, &device, nullptr);
    if (err != CL_SUCCESS) {
      device = nullptr;
      LLOG(ERROR) << "clGetDeviceIDs fail:" << err;
      return -1;
    }
  }
  return getDeviceInfo();
}

int32_t oclDevice::getDeviceInfo() {
  if (!platform || !device) return -1;

  struct TextField {
    cl_device_info param;
    char** field;
  };
  const TextField texts[] = {{CL_DEVICE_NAME, &name},
                             {CL_DEVICE_VENDOR, &vendor},
                             {CL_DEVICE_EXTENSIONS, &extensions},
                             {CL_DEVICE_VERSION, &version},
                             {CL_DRIVER_VERSION, &driverVersion}};
  for (const TextField& t : texts) {
    size_t size = 0;
    cl_int err = clGetDeviceInfo(device, t.param, 0, nullptr, &size);
    if (err != CL_SUCCESS) {
      LLOG(ERROR) << "clGetDeviceInfo fail: " << err;
      return -1;
    }
    // The zeroed extra byte keeps the text terminated whatever the runtime writes. The block goes
    // into its field before the second query, so the destructor frees it even when that query
    // fails.
    char* value = static_cast<char*>(std::calloc(size + 1, 1));
    if (!value) return -1;
    *t.field = value;
    err = clGetDeviceInfo(device, t.param, size, value, nullptr);
    if (err != CL_SUCCESS) {
      LLOG(ERROR) << "clGetDeviceInfo fail: " << err;
      return -1;
    }
  }

  struct NumberField {
    cl_device_info param;
    size_t width;
    void* field;
  };
  const NumberField numbers[] = {
      {CL_DEVICE_GLOBAL_MEM_CACHE_SIZE, sizeof(cacheSize), &cacheSize},
      {CL_DEVICE_GLOBAL_MEM_CACHELINE_SIZE, sizeof(cacheLineSize), &cacheLineSize},
      {CL_DEVICE_GLOBAL_VARIABLE_PREFERRED_TOTAL_SIZE, sizeof(preferredSize), &preferredSize},
      {CL_DEVICE_IMAGE_PITCH_ALIGNMENT, sizeof(pitchAlignment), &pitchAlignment},
      {CL_DEVICE_IMAGE_BASE_ADDRESS_ALIGNMENT, sizeof(addrAlignment), &addrAlignment}};
  for (const NumberField& n : numbers) {
    const cl_int err = clGetDeviceInfo(device, n.param, n.width, n.field, nullptr);
    if (err != CL_SUCCESS) {
      LLOG(ERROR) << "clGetDeviceInfo fail:" << err;
      return -1;
    }
  }
  addrAlignment = AddressAlignmentFor(addrAlignment);

  cl_int err = clGetDeviceInfo(device, CL_DEVICE_SVM_CAPABILITIES, sizeof(svmCapabilities),
                               &svmCapabilities, nullptr);
  if (err != CL_SUCCESS) {
    LLOG(ERROR) << "clGetDeviceInfo fail:" << err;
    return -1;
  }
  if (svmCapabilities & CL_DEVICE_SVM_FINE_GRAIN_BUFFER) {
    LLOG(INFO) << "CL_DEVICE_SVM_FINE_GRAIN_BUFFER is enabled![deviceCap:" << svmCapabilities
               << " CL_DEVICE_SVM_FINE_GRAIN_BUFFER:" << CL_DEVICE_SVM_FINE_GRAIN_BUFFER << "]";
    fineGrainSvm = true;
  }
  if (std::strstr(extensions, "cl_arm_import_memory_host")) {
    // Set first and taken back if the slot raises CLException: a device can list the extension
    // while the runtime lacks the function. The result of the call with null arguments is ignored.
    hostImport = true;
    try {
      // Only to learn whether the entry point resolves.
      clImportMemoryARM(nullptr, 0, nullptr, nullptr, 0, nullptr);
    } catch (const CLException& e) {
      LLOG(ERROR) << "exception:" << e.what();
      hostImport = false;
    }
  }
  if (std::strstr(extensions, "cl_khr_gl_sharing")) {
    LLOG(INFO) << "support cl_khr_gl_sharing";
    glShare = true;
  }
  return 0;
}

void oclDevice::logDeviceInfo() const {
  LLOG(INFO) << "====================Device Info=====================";
  LLOG(INFO) << "[device name]:" << Text(name);
  LLOG(INFO) << "[device vendor]:" << Text(vendor);
  LLOG(INFO) << "[device extensions]:" << Text(extensions);
  LLOG(INFO) << "[device version]:" << Text(version);
  LLOG(INFO) << "[driver version]:" << Text(driverVersion);
  LLOG(INFO) << "[cache size]:" << cacheSize;
  LLOG(INFO) << "[cache line size]:" << cacheLineSize;
  LLOG(INFO) << "[preferred size]:" << preferredSize;
  LLOG(INFO) << "[pitch alignment]:" << pitchAlignment;
  LLOG(INFO) << "[addr alignment]:" << addrAlignment;
  // The parentheses show the masked bit, not 0 or 1: capabilities 3 print as 1, 0, 2, 0.
  LLOG(INFO) << "[svm capabilities:" << svmCapabilities << "]:"
             << "CL_DEVICE_SVM_COARSE_GRAIN_BUFFER("
             << (svmCapabilities & CL_DEVICE_SVM_COARSE_GRAIN_BUFFER) << ") "
             << "CL_DEVICE_SVM_FINE_GRAIN_SYSTEM("
             << (svmCapabilities & CL_DEVICE_SVM_FINE_GRAIN_SYSTEM) << ") "
             << "CL_DEVICE_SVM_FINE_GRAIN_BUFFER("
             << (svmCapabilities & CL_DEVICE_SVM_FINE_GRAIN_BUFFER) << ") "
             << "CL_DEVICE_SVM_ATOMICS(" << (svmCapabilities & CL_DEVICE_SVM_ATOMICS) << ") ";
  LLOG(INFO) << std::string(52, '=');
}

}  // namespace rir
