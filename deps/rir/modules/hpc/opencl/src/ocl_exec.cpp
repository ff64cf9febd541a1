/*
 * Sets the arguments of a session's kernels and queues them as two-dimensional runs, looked up by
 * name. Arguments stay in the session's single kernel object of that name, so AddTaskKernels has
 * to come before the launch that uses them, and threads sharing a kernel must keep the two steps
 * together themselves, as no lock is taken here. The public launch functions differ only in wait
 * list, event and what Launch does to the queue afterwards.
 */
#include "rir/ocl_exec.h"

#include <cstdio>

#include "llog/llog.h"

namespace rir::oclExec {

namespace {

enum class After { kNothing, kFlush, kFinish };

int32_t Launch(const oclSession& session, const std::string& name, const size_t* global,
               const size_t* local, const std::vector<cl_event>* waitList, cl_event* event,
               After after) {
  const char* op = after == After::kFinish ? "rir::oclExec::ExecWithWait"
                                           : "rir::oclExec::ExecWithoutWait";
  const cl_uint count = waitList ? static_cast<cl_uint>(waitList->size()) : 0;
  // OpenCL refuses a non-null list with a count of 0, and data() of an empty vector may be
  // non-null, so an empty list is passed as null.
  const cl_event* events = count ? waitList->data() : nullptr;
  cl_kernel kernel = session.GetKernel(name);
  // Some runtimes crash on a null kernel instead of refusing it.
  cl_int err = kernel ? clEnqueueNDRangeKernel(session.queue, kernel, 2, nullptr, global, local,
                                               count, events, event)
                      : CL_INVALID_KERNEL;
  if (err != CL_SUCCESS) {
    LogMessage(LLOG_FILE, op, __LINE__, LLOG_ERROR).stream()
        << "clEnqueueNDRangeKernel error!" << " error:" << err;
    return err;
  }
  if (after == After::kFlush) {
    // Submits the run without waiting, so that work on another queue can wait for its event. A
    // failure here comes after the enqueue: the kernel may still run and the event may already be
    // set.
    err = clFlush(session.queue);
    if (err != CL_SUCCESS) {
      LogMessage(LLOG_FILE, op, __LINE__, LLOG_ERROR).stream() << "clFlush error!" << " error:" << err;
      return err;
    }
  } else if (after == After::kFinish) {
    // Waits for everything on the queue, not just this run.
    err = clFinish(session.queue);
    if (err != CL_SUCCESS) {
      LogMessage(LLOG_FILE, op, __LINE__, LLOG_ERROR).stream() << " error:" << err;
      return err;
    }
  }
  return CL_SUCCESS;
}

}  // namespace

// An argument's position in the vector is its kernel index. The first refusal ends the loop and
// leaves earlier arguments set. With an empty vector the kernel is not checked, so an unknown name
// shows up only at launch.
int32_t AddTaskKernels(std::shared_ptr<oclSession> session, std::string name,
                       const std::vector<KernelArg>& args) {
  cl_kernel kernel = session->GetKernel(name);
  char trace[256];
  for (size_t i = 0; i < args.size(); ++i) {
    const cl_int err = kernel ? clSetKernelArg(kernel, static_cast<cl_uint>(i), args[i].size,
                                               args[i].addr)
                              : CL_INVALID_KERNEL;
    std::snprintf(trace, sizeof(trace), "clSetKernelArg[idx:%d|size:%d|addr:%p]",
                  static_cast<int>(i), static_cast<int>(args[i].size), args[i].addr);
    if (err != CL_SUCCESS) {
      LLOG(ERROR) << trace << " error:" << err;
      return err;
    }
  }
  return CL_SUCCESS;
}

int32_t ExecWithoutWait(std::shared_ptr<oclSession> session, std::string name,
                        const size_t* global, const size_t* local) {
  return Launch(*session, name, global, local, nullptr, nullptr, After::kNothing);
}

int32_t ExecWithoutWait(std::shared_ptr<oclSession> session, std::string name,
                        const size_t* global, const size_t* local,
                        const std::vector<cl_event>& waitList) {
  return Launch(*session, name, global, local, &waitList, nullptr, After::kFlush);
}

// The caller owns the returned event and releases it with clReleaseEvent.
int32_t ExecWithoutWait(std::shared_ptr<oclSession> session, std::string name,
                        const size_t* global, const size_t* local,
                        const std::vector<cl_event>& waitList, cl_event* event) {
  return Launch(*session, name, global, local, &waitList, event, After::kFlush);
}

int32_t ExecWithWait(std::shared_ptr<oclSession> session, std::string name, const size_t* global,
                     const size_t* local) {
  return Launch(*session, name, global, local, nullptr, nullptr, After::kFinish);
}

int32_t ExecWithWait(std::shared_ptr<oclSession> session, std::string name, const size_t* global,
                     const size_t* local, const std::vector<cl_event>& waitList) {
  return Launch(*session, name, global, local, &waitList, nullptr, After::kFinish);
}

}  // namespace rir::oclExec
