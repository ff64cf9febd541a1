#include "rir/ocl_session.h"

#include <cstdlib>

#include "llog/llog.h"

namespace rir {

oclSession::~oclSession() { release(); }

std::vector<cl_context_properties> oclSession::ContextProperties(const oclDevice& device,
                                                                 const oclGlShareInfo* glShare) {
  if (glShare && glShare->glContext && glShare->display && device.glShare) {
    const cl_context_properties displayKey = glShare->kind == 1   ? CL_WGL_HDC_KHR
                                             : glShare->kind == 2 ? CL_GLX_DISPLAY_KHR
                                                                  : CL_EGL_DISPLAY_KHR;
    return {CL_GL_CONTEXT_KHR,
            reinterpret_cast<cl_context_properties>(glShare->glContext),
            displayKey,
            reinterpret_cast<cl_context_properties>(glShare->display),
            CL_CONTEXT_PLATFORM,
            reinterpret_cast<cl_context_properties>(device.platform),
            0};
  }
  return {0};
}

int32_t oclSession::create(const std::unordered_map<std::string, std::string>& kernelSources,
                           const cl_queue_properties* queueProperties,
                           const oclGlShareInfo* glShare) {
  {
    std::lock_guard<std::mutex> lock(oclDevice::DeviceMutex());
    device = oclDevice::DefaultDeviceLocked();
  }

  const std::vector<cl_context_properties> properties = ContextProperties(*device, glShare);
  cl_int err = CL_SUCCESS;
  context = clCreateContext(properties.data(), 1, &device->device, nullptr, nullptr, &err);
  if (!context || err != CL_SUCCESS) {
    LLOG(ERROR) << "clCreateContext fail:" << err;
    return -1;
  }

  queue = clCreateCommandQueueWithProperties(context, device->device, queueProperties, &err);
  if (!queue || err != CL_SUCCESS) {
    LLOG(ERROR) << "clCreateCommandQueue fail:" << err;
    return -1;
  }

  std::vector<const char*> texts;
  texts.reserve(kernelSources.size());
  for (const auto& entry : kernelSources) texts.push_back(entry.second.c_str());
  program = clCreateProgramWithSource(context, static_cast<cl_uint>(texts.size()),
                                      texts.empty() ? nullptr : texts.data(), nullptr, &err);
  if (!program || err != CL_SUCCESS) {
    LLOG(ERROR) << "clCreateProgramWithSource fail:" << err;
    return -1;
  }

  err = clBuildProgram(program, 1, &device->device, nullptr, nullptr, nullptr);
  if (err != CL_SUCCESS) {
    LLOG(ERROR) << "clBuildProgram fail:" << err;
    logBuildInfo();
    return -1;
  }

  for (const auto& entry : kernelSources) {
    cl_kernel kernel = clCreateKernel(program, entry.first.c_str(), &err);
    if (!kernel || err != CL_SUCCESS) {
      LLOG(ERROR) << "clCreateKernel:" << entry.first << " fail:" << err;
      return -1;
    }
    kernels.emplace(entry.first, kernel);
  }
  return 0;
}

cl_kernel oclSession::GetKernel(const std::string& name) const {
  const auto it = kernels.find(name);
  return it == kernels.end() ? nullptr : it->second;
}

int32_t oclSession::logBuildInfo() const {
  size_t size = 0;
  clGetProgramBuildInfo(program, device ? device->device : nullptr, CL_PROGRAM_BUILD_LOG, 0,
                        nullptr, &size);
  char* log = static_cast<char*>(std::malloc(size + 1));
  if (!log) return 0;
  log[size] = 0;
  if (size > 0) {
    clGetProgramBuildInfo(program, device ? device->device : nullptr, CL_PROGRAM_BUILD_LOG,
                          size, log, nullptr);
  }
  LLOG(INFO) << "\n"
             << std::string(23, '=') << "opencl prog build info" << std::string(23, '=') << "\n"
             << log << "\n"
             << std::string(68, '=');
  std::free(log);
  return 0;
}

void oclSession::logDeviceInfo() const {
  if (device) device->logDeviceInfo();
}

void oclSession::release() {
  for (auto& entry : kernels) clReleaseKernel(entry.second);
  kernels.clear();
  if (program) {
    clReleaseProgram(program);
    program = nullptr;
  }
  if (queue) {
    clReleaseCommandQueue(queue);
    queue = nullptr;
  }
  if (context) {
    clReleaseContext(context);
    context = nullptr;
  }
}

int32_t oclSession::finish(std::shared_ptr<oclSession> session) {
  return clFinish(session->queue);
}

}  // namespace rir
