/*
 * Builds kernels from program text and runs them over a 2-D range.
 */
#include "OpenclColorAdjustment/ocl_kernel_step.h"

namespace cor::ocl_step {

cv::ocl::Kernel createKernel(const char* name, const char* text) {
  cv::ocl::Kernel kernel;
  const cv::String options;
  const cv::ocl::ProgramSource source(text);
  // A failed build only leaves the kernel empty.
  kernel.create(name, source, options);
  return kernel;
}

bool isWholeImage(const cv::UMat& image) {
  // Full-width rows cut from a larger image are continuous too, hence the offset test.
  return !image.empty() && image.isContinuous() && image.offset == 0;
}

bool run2D(cv::ocl::Kernel& kernel, const Launch& launch) {
  size_t global[2] = {launch.globalX, launch.globalY};
  size_t local[2] = {launch.localX, launch.localY};
  return kernel.run(2, global, local, true, cv::ocl::Queue());
}

}  // namespace cor::ocl_step
