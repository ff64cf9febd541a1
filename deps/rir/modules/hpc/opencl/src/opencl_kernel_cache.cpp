/*
 * Builds OpenCV OpenCL kernels by name from one lazily made source text and supplies the checks
 * and launch helpers used around them. Kernels are kept per default context: when the context
 * pointer changes, the kept ones are dropped and built again on request. The caller of the kernel
 * lookup receives the cache's lock along with the reference and has to hold it while using the
 * kernel.
 */
#include "rir/opencl_kernel_cache.h"

#include <sstream>

namespace cor::ocl_kernels {

const std::string& ProgramCache::source() {
  std::call_once(sourceOnce_, [this] { source_ = makeSource_(); });
  return source_;
}

cv::ocl::Kernel& ProgramCache::kernel(const char* name, std::unique_lock<std::mutex>& lock) {
  // Fetched before mutex_ is taken, so the source maker runs under the once flag alone and not
  // under the cache lock.
  const std::string& text = source();
  // The caller owns this lock after the return. Arguments are state of the shared kernel object,
  // so releasing it before the launch would let another thread overwrite them or clear the map
  // under the reference.
  lock = std::unique_lock<std::mutex>(mutex_);
  if (!cv::ocl::useOpenCL()) return empty_;
  void* context = cv::ocl::Context::getDefault().ptr();
  if (context == nullptr) return empty_;
  if (context != context_) {
    // Another default context: its kernels come from a build of its own.
    kernels_.clear();
    context_ = context;
    if (program_.empty()) program_ = cv::ocl::ProgramSource(text);
  }
  auto it = kernels_.find(name);
  if (it != kernels_.end()) return it->second;
  cv::ocl::Kernel k(name, program_, "");
  if (k.empty()) return empty_;  // not kept: a later call tries again
  return kernels_.emplace(name, std::move(k)).first->second;
}

// Hands the code back unchanged, so a caller can log and return in one expression. Codes other
// than the three named here log nothing.
int report(int code, const KernelTexts& t, const LogSite& site) {
  const char* text = code == kNoKernel ? t.create : code == kArgFailed ? t.setArg
                                                  : code == kRunFailed ? t.run : nullptr;
  if (text) ::LogMessage(site.file, site.function, site.line, LLOG_ERROR).stream() << text;
  return code;
}

// OpenCV rounds each global size up to a multiple of the local one, so gx = 100 launches 112
// columns and the kernel has to cope with ids past gx. The final true makes the call wait for
// completion.
bool run2d(cv::ocl::Kernel& k, size_t gx, size_t gy) {
  size_t global[2] = {gx, gy};
  size_t local[2] = {16, 16};
  return k.run(2, global, local, true);
}

static std::string describe(const cv::UMat& m) {
  std::ostringstream s;
  s << m.cols << " x " << m.rows << " of type " << m.type();
  return s.str();
}

// Type is tested before size, and size before layout, so the first mismatch decides the code.
// Negative rows or cols accept any value; with atLeastRows, rows = 480 also accepts 500.
Fault checkImage(const cv::UMat& m, const char* what, int type, int rows, int cols,
                 bool atLeastRows) {
  Fault f;
  if (m.empty() || m.type() != type) {
    f.code = kBadType;
    f.text = std::string(what) + " is " + (m.empty() ? std::string("empty") : describe(m)) +
             ", expected type " + std::to_string(type);
    return f;
  }
  const bool rowsBad = rows >= 0 && (atLeastRows ? m.rows < rows : m.rows != rows);
  if (rowsBad || (cols >= 0 && m.cols != cols)) {
    f.code = kArgFailed;
    f.text = std::string(what) + " is " + describe(m) + ", expected " +
             (cols >= 0 ? std::to_string(cols) : std::string("any")) + " x " +
             (atLeastRows ? "at least " : "") +
             (rows >= 0 ? std::to_string(rows) : std::string("any"));
    return f;
  }
  // A view into a larger matrix can start at an offset or have gaps between its rows, and is
  // refused in either case.
  if (!m.isContinuous() || m.offset != 0) {
    f.code = kArgFailed;
    f.text = std::string(what) + " is not a whole continuous matrix";
  }
  return f;
}

// Only an empty output is allocated, zero-filled; an existing one must match exactly and is never
// replaced.
Fault prepareOutput(cv::UMat& m, const char* what, int type, int rows, int cols) {
  if (m.empty()) {
    m = cv::UMat(rows, cols, type, cv::Scalar::all(0));
    return {};
  }
  return checkImage(m, what, type, rows, cols);
}

cv::UMat rotationImage(const float* r) {
  cv::Mat host(3, 3, CV_32F);
  // r is row-major: r[5] lands in row 5 / 3 = 1, column 5 % 3 = 2.
  for (int k = 0; k < 9; ++k) host.at<float>(k / 3, k % 3) = r[k];
  cv::UMat device;
  host.copyTo(device);
  return device;
}

bool available() {
  return cv::ocl::useOpenCL() && cv::ocl::Device::getDefault().ptr() != nullptr;
}

}  // namespace cor::ocl_kernels
