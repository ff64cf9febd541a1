// The OpenCL working set of one back end: a context and a command queue on
// the process device, one program built from OpenCL C source texts, and the
// program's kernels by name.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "rir/ocl_device.h"
#include "rir/opencl_core.h"

namespace rir {

// Where an OpenCL context shares objects with an OpenGL context.
struct oclGlShareInfo {
  void* glContext = nullptr;
  void* display = nullptr;  // display or device-context handle
  int32_t kind = 0;         // 1 WGL device context, 2 GLX display, other EGL display
};

class oclSession {
 public:
  oclSession() = default;
  ~oclSession();
  oclSession(const oclSession&) = delete;
  oclSession& operator=(const oclSession&) = delete;

  // Builds context, queue, program and kernels; 0 on success, -1 on failure
  // (logged). Call once. A CLException from the loader (no runtime, or no
  // OpenCL 2.0 queue entry point) passes through.
  int32_t create(const std::unordered_map<std::string, std::string>& kernelSources,
                 const cl_queue_properties* queueProperties = nullptr,
                 const oclGlShareInfo* glShare = nullptr);

  // The kernel of that name, or null.
  cl_kernel GetKernel(const std::string& name) const;

  int32_t logBuildInfo() const;
  void logDeviceInfo() const;

  // Releases kernels, program, queue and context (each once).
  void release();

  // clFinish on the session's queue; the code is returned without a log.
  static int32_t finish(std::shared_ptr<oclSession> session);

  // The context property list for a device and optional GL share
  // information: empty (just the terminating 0) unless both handles are set
  // and the device shares with OpenGL.
  static std::vector<cl_context_properties> ContextProperties(const oclDevice& device,
                                                              const oclGlShareInfo* glShare);

  cl_context context = nullptr;
  cl_command_queue queue = nullptr;
  cl_program program = nullptr;
  std::unordered_map<std::string, cl_kernel> kernels;
  oclDevice* device = nullptr;
};

}  // namespace rir
