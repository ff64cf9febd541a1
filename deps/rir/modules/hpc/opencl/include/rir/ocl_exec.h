// Setting a session kernel's arguments and running it over a 2-D range.
// Kernels are named by text and looked up at every call; every operation
// returns the OpenCL result code (0 on success) and logs a failure once.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "rir/ocl_session.h"

namespace rir::oclExec {

struct KernelArg {
  uint32_t size = 0;       // bytes of the value
  const void* addr = nullptr;  // address of the value (of the handle, for memory objects)
};

// Sets argument i from element i; stops at the first failure.
int32_t AddTaskKernels(std::shared_ptr<oclSession> session, std::string name,
                       const std::vector<KernelArg>& args);

// Enqueue only (no flush).
int32_t ExecWithoutWait(std::shared_ptr<oclSession> session, std::string name,
                        const size_t* global, const size_t* local);
// Enqueue after the events, then flush.
int32_t ExecWithoutWait(std::shared_ptr<oclSession> session, std::string name,
                        const size_t* global, const size_t* local,
                        const std::vector<cl_event>& waitList);
// Enqueue after the events, write the launch's event, then flush.
int32_t ExecWithoutWait(std::shared_ptr<oclSession> session, std::string name,
                        const size_t* global, const size_t* local,
                        const std::vector<cl_event>& waitList, cl_event* event);
// Enqueue, then clFinish on the session's queue.
int32_t ExecWithWait(std::shared_ptr<oclSession> session, std::string name,
                     const size_t* global, const size_t* local);
int32_t ExecWithWait(std::shared_ptr<oclSession> session, std::string name,
                     const size_t* global, const size_t* local,
                     const std::vector<cl_event>& waitList);

}  // namespace rir::oclExec
