// One OpenCL kernel run through OpenCV's own OpenCL layer (cv::ocl), the host
// procedure shared by the colour adjustment and colour conversion kernels:
// create the kernel by name from a program text (empty build options; OpenCV
// caches the built program per context, text and options), set its arguments
// from index 0, run it in two dimensions synchronously on the calling thread's
// default queue.
//
// Status codes: 0 ran; kNoKernel (-2) no OpenCL device or the text did not
// build; kArgError (-3) an argument could not be set, or an image argument is
// not a whole continuous image (a region or padded cv::UMat: kernels address
// element y * width + x from the buffer start); kRunError (-4) the run failed.
#pragma once

#include <cstddef>

#include <opencv2/core/ocl.hpp>
#include <opencv2/core/mat.hpp>

namespace cor::ocl_step {

constexpr int kOk = 0;
constexpr int kNoKernel = -2;
constexpr int kArgError = -3;
constexpr int kRunError = -4;

// Empty when OpenCV has no usable OpenCL device or the text failed to build.
cv::ocl::Kernel createKernel(const char* name, const char* text);

// Non-empty, continuous and starting at the start of its buffer.
bool isWholeImage(const cv::UMat& image);

// Global size (x, y) rounded up by OpenCV to whole work-groups of (x, y).
struct Launch {
  size_t globalX, globalY;
  size_t localX, localY;
};

bool run2D(cv::ocl::Kernel& kernel, const Launch& launch);

// An argument check among the arguments: sets nothing, and fails the set
// (kArgError) when `ok` is false.
struct Require {
  bool ok;
};

namespace detail {
inline void setOne(cv::ocl::Kernel&, int& index, const Require& check) {
  if (!check.ok) index = -1;
}
inline void setOne(cv::ocl::Kernel& kernel, int& index, const cv::ocl::KernelArg& arg) {
  if (index < 0) return;
  if (arg.m != nullptr && !isWholeImage(*arg.m)) {
    index = -1;
    return;
  }
  index = kernel.set(index, arg);
}
template <class T>
inline void setOne(cv::ocl::Kernel& kernel, int& index, const T& value) {
  if (index < 0) return;
  index = kernel.set(index, value);
}
}  // namespace detail

// Sets the arguments in order from index 0; the index after the last one, or
// a negative value when any set failed.
template <class... Args>
int setArgs(cv::ocl::Kernel& kernel, const Args&... args) {
  int index = 0;
  (detail::setOne(kernel, index, args), ...);
  return index;
}

// Arguments set and run on a created kernel: kOk, kArgError or kRunError.
template <class... Args>
int setAndRun(cv::ocl::Kernel& kernel, const Launch& launch, const Args&... args) {
  if (setArgs(kernel, args...) < 0) return kArgError;
  return run2D(kernel, launch) ? kOk : kRunError;
}

// The whole procedure: kOk, kNoKernel, kArgError or kRunError.
template <class... Args>
int call(const char* text, const char* name, const Launch& launch, const Args&... args) {
  cv::ocl::Kernel kernel = createKernel(name, text);
  if (kernel.empty()) return kNoKernel;
  return setAndRun(kernel, launch, args...);
}

}  // namespace cor::ocl_step
