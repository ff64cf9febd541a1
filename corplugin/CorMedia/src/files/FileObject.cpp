#include "files/FileObject.h"

#include "Util/CudaLibraries.h"
#include "helpers.h"
#include "llog/llog.h"

namespace cormedia {

FileObject::FileObject()
    : appliedSettings(std::make_shared<MediaSettings>()),
      requestedSettings(std::make_shared<MediaSettings>()),
      attributes(std::make_shared<MediaAttributes>()),
      info(std::make_shared<MediaInfo>()) {
  loadCudaLibrary();
}

FileObject::~FileObject() { releaseCudaContext(); }

namespace {

// The library's own table pair, made once and never destroyed (the tables
// stay loaded until the process ends).
orxrender::CudaLibraries& CorMediaCuda() {
  static orxrender::CudaLibraries* libraries = new orxrender::CudaLibraries();
  return *libraries;
}

// The blocking-synchronisation flag of a context: the CPU thread sleeps
// while it waits for the GPU.
constexpr unsigned int kCudaContextBlockingSync = 4;

}  // namespace

void FileObject::loadCudaLibrary() { orxrender::LoadCudaOnce(CorMediaCuda()); }

void FileObject::loadCudaLibrary(const char* const* driverLibraries, const char* const* runtimeLibraries) {
  orxrender::LoadCudaOnce(CorMediaCuda(), driverLibraries, runtimeLibraries);
}

const orxrender::CudaLibraries& FileObject::cudaLibraries() { return CorMediaCuda(); }

void FileObject::activate() { initCudaLibrary(); }

void FileObject::initCudaLibrary() {
  if (cudaContextHandle) return;
  const orxrender::CudaLibraries& cuda = CorMediaCuda();
  if (!cuda.driver || !cuda.runtime) return;
  const orxrender::CudaDriverFunctions& d = *cuda.driver;
  if (d.cuInit(0) != 0) {
    LLOG(ERROR) << "Could not initialize the CUDA driver API";
    return;
  }
  int device = 0;
  if (d.cuDeviceGet(&device, 0) != 0) {
    LLOG(ERROR) << "Could not get the device number";
    return;
  }
  void* context = nullptr;
  const int result = d.cuCtxCreate_v2(&context, kCudaContextBlockingSync, device);
  if (result != 0) {
    LLOG(ERROR) << "create cuda context failed: " << result;
    return;
  }
  cudaContextHandle = context;
  void* popped = nullptr;
  d.cuCtxPopCurrent_v2(&popped);
}

void FileObject::releaseCudaContext() {
  std::lock_guard<std::mutex> lock(videoMutex);
  if (!cudaContextHandle) return;
  const orxrender::CudaLibraries& cuda = CorMediaCuda();
  if (cuda.driver) cuda.driver->cuCtxDestroy_v2(cudaContextHandle);
  cudaContextHandle = nullptr;
}

bool FileObject::initialize(const std::string& path) {
  paths = Helper::getRecordingFiles(path);
  return false;
}

void FileObject::quiet() { releaseCudaContext(); }

void FileObject::finalize() { releaseCudaContext(); }

void FileObject::updateSettings(const std::shared_ptr<MediaSettings>& settings) {
  if (settings) requestedSettings = settings;
}

}  // namespace cormedia
