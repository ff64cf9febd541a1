// Kernels of one OpenCL C program text on OpenCV's default OpenCL context.
//
// The program is built once per context, on first use, and each kernel is
// created once by name. A call holds the cache's lock from setting the
// arguments until its run has finished, so two threads never share a kernel
// with half-set arguments. The kernels receive bare buffer pointers, so every
// image handed to them must be a whole, continuous matrix (`checkImage`).
//
// Result codes of the kernel functions: 0 done, −2 kernel not created, −3
// argument not set (or an image of the wrong size), −4 run failed, −5 image
// type not supported.
#pragma once

#include <cstddef>
#include <map>
#include <mutex>
#include <string>

#include <opencv2/core/mat.hpp>
#include <opencv2/core/ocl.hpp>

#include "llog/llog.h"

namespace cor::ocl_kernels {

enum Code : int { kOk = 0, kNoKernel = -2, kArgFailed = -3, kRunFailed = -4, kBadType = -5 };

class ProgramCache {
 public:
  // `makeSource` gives the program text; it is called once.
  explicit ProgramCache(std::string (*makeSource)()) : makeSource_(makeSource) {}
  // A cache that lives until the process ends and is never destroyed, for
  // a function-local static (`static ProgramCache& p = ProgramCache::forProcess(...)`).
  // A static cache object would release its kernels during static
  // destruction, after exit handlers that the OpenCL runtime registered while
  // building the program have already torn part of it down: that ends a
  // program that has done all its work with a crash now and then.
  static ProgramCache& forProcess(std::string (*makeSource)()) {
    return *new ProgramCache(makeSource);
  }
  ProgramCache(const ProgramCache&) = delete;
  ProgramCache& operator=(const ProgramCache&) = delete;

  // Locks the cache and looks the kernel up (creating it the first time);
  // the kernel is empty when the program does not build or lacks the name.
  // The lock is held until `lock` is released.
  cv::ocl::Kernel& kernel(const char* name, std::unique_lock<std::mutex>& lock);

  const std::string& source();

 private:
  std::string (*makeSource_)();
  std::once_flag sourceOnce_;
  std::string source_;
  std::mutex mutex_;
  void* context_ = nullptr;
  cv::ocl::ProgramSource program_;
  std::map<std::string, cv::ocl::Kernel> kernels_;
  cv::ocl::Kernel empty_;
};

inline int setArgsFrom(cv::ocl::Kernel&, int index) { return index; }

template <class A, class... Rest>
int setArgsFrom(cv::ocl::Kernel& k, int index, const A& a, const Rest&... rest) {
  const int next = k.set(index, a);
  if (next < 0) return next;
  return setArgsFrom(k, next, rest...);
}

// Sets the arguments in order (KernelArg or 32-bit scalars); the index after
// the last one, or a negative value when one could not be set.
template <class... A>
int setArgs(cv::ocl::Kernel& k, const A&... args) {
  return setArgsFrom(k, 0, args...);
}

// Runs over gx × gy work items (rounded up to 16 × 16 groups) and waits.
bool run2d(cv::ocl::Kernel& k, size_t gx, size_t gy);

// The common path of every kernel function: the named kernel, its arguments,
// a 16 × 16 run that waits. Returns kOk, kNoKernel, kArgFailed or kRunFailed;
// logging is the caller's (its source file names the log line).
template <class... A>
int launch(ProgramCache& program, const char* name, size_t gx, size_t gy, const A&... args) {
  std::unique_lock<std::mutex> lock;
  cv::ocl::Kernel& k = program.kernel(name, lock);
  if (k.empty()) return kNoKernel;
  if (setArgs(k, args...) < 0) return kArgFailed;
  if (gx == 0 || gy == 0) return kOk;
  return run2d(k, gx, gy) ? kOk : kRunFailed;
}

// The log texts of one kernel function's failures.
struct KernelTexts {
  const char* create;  // kNoKernel
  const char* setArg;  // kArgFailed
  const char* run;     // kRunFailed
};

// Where a log line is written from (the kernel function's source file).
struct LogSite {
  const char* file;
  const char* function;
  int line;
};
#define COR_OCL_LOG_SITE (::cor::ocl_kernels::LogSite{LLOG_FILE, __func__, __LINE__})

// Logs the text of a failed launch at severity E from `site`; returns code.
int report(int code, const KernelTexts& texts, const LogSite& site);

// Why an image cannot be handed to a kernel, or an empty text when it can.
struct Fault {
  int code = kOk;
  std::string text;
  explicit operator bool() const { return code != kOk; }
};

// `m` must be a whole continuous matrix of `type` (kBadType otherwise) and,
// where rows / cols are not negative, of that many rows / columns (kArgFailed).
// With atLeastRows the row count is a minimum.
Fault checkImage(const cv::UMat& m, const char* what, int type, int rows = -1, int cols = -1,
                 bool atLeastRows = false);

// An output that is empty is created zero-filled with the given size and
// type; otherwise it is checked as by checkImage.
Fault prepareOutput(cv::UMat& m, const char* what, int type, int rows, int cols);

// A 3 × 3 single-precision matrix as a continuous device copy.
cv::UMat rotationImage(const float* rowMajor9);

// True when OpenCV's OpenCL layer is in use with a default device.
bool available();

}  // namespace cor::ocl_kernels
