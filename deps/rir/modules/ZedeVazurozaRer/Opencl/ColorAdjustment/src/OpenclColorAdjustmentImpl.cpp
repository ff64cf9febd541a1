/*
 * Host side of the colour matching kernels: picks a kernel and its work size, lists its arguments
 * and hands them to launch. From there ocl_step::call creates the kernel, sets the arguments by
 * position and runs it, and reportStatus logs a failure and passes the code back to the caller.
 * Because arguments are bound by position, every list here has to keep the order of the kernel's
 * own parameters. Sizes travel as separate integers, since a kernel sees a bare pointer without
 * rows or columns.
 */
#include "OpenclColorAdjustment/OpenclColorAdjustmentImpl.h"

#include "OpenclColorAdjustment/ocl_kernel_step.h"
#include "llog/llog.h"
#include "programs.h"

namespace cor::opencl_color_adjustment {

namespace {

using cv::ocl::KernelArg;
using ocl_step::Launch;

constexpr const char* kLogFile = "OpenclColorAdjustmentImpl";
constexpr int kNotSupported = -5;

// One kernel of `text` named `kernel`, its failures logged under `logName`.
template <class... Args>
int launch(const char* text, const char* kernel, const char* logName, const Launch& size,
           const Args&... args) {
  return reportStatus(ocl_step::call(text, kernel, size, args...), logName);
}

// Chosen when the third argument is a Launch instead of a string; the kernel's own name then also
// serves as its log name.
template <class... Args>
int launch(const char* text, const char* kernel, const Launch& size, const Args&... args) {
  return launch(text, kernel, kernel, size, args...);
}

// The global size is rounded up to whole 16 × 16 groups, so 100 × 50 pixels run as 112 × 64
// work-items. Kernels therefore need the real width and height to drop the surplus ones, as
// kernel_getBGRAlpha does with its early return.
Launch perPixel(int width, int height) {
  return {static_cast<size_t>(width), static_cast<size_t>(height), 16, 16};
}
// One work-item handles a whole row or column and loops inside the kernel; 50 lines are rounded up
// to 64.
Launch perLine(int lines) { return {1, static_cast<size_t>(lines), 1, 16}; }

// The kernel of a mean text for a lens image type, or nullptr (logged).
const char* meanKernel(int type, const char* uchar3Kernel, const char* ushortKernel) {
  // The full type is compared, channels included, so CV_8UC4 is refused as well.
  if (type == CV_8UC3) return uchar3Kernel;
  if (type == CV_16UC1) return ushortKernel;
  LogMessage(kLogFile, __LINE__, LLOG_ERROR) << "Not Support getMean type :" << type;
  return nullptr;
}

}  // namespace

int reportStatus(int status, const char* logName) {
  if (status == ocl_step::kNoKernel) {
    LogMessage(kLogFile, __LINE__, LLOG_ERROR)
        << "Opencl Kernel Error:" << logName << "  Create Kernel  error !";
  } else if (status == ocl_step::kArgError) {
    LogMessage(kLogFile, __LINE__, LLOG_ERROR)
        << "Opencl Kernel Error:" << logName << "  SetArg  error!";
  } else if (status == ocl_step::kRunError) {
    LogMessage(kLogFile, __LINE__, LLOG_ERROR)
        << "Opencl Kernel Error :" << logName << " Run error" << "\n";
  }
  return status;
}

int getMaskFromAlpha(const cv::UMat& alpha, cv::UMat& mask) {
  return launch(kMaskProgram, "kernel_getMaskFromAlpha", perPixel(alpha.cols, alpha.rows),
                KernelArg::PtrReadOnly(alpha), KernelArg::PtrWriteOnly(mask), alpha.cols,
                alpha.rows);
}

int getMean(const cv::UMat& left, const cv::UMat& right, const cv::UMat& mask,
            cv::UMat& leftMean, cv::UMat& rightMean, int leftIndex, int rightIndex) {
  // Only left's type picks the kernel, so right must have the same type.
  const char* kernel = meanKernel(left.type(), "kernel_getMean_uchar3", "kernel_getMean_ushort");
  if (kernel == nullptr) return kNotSupported;
  // Only leftMean's size is passed, so rightMean must have the same one.
  return launch(kMeanProgram, kernel, perLine(left.rows), KernelArg::PtrReadOnly(left),
                KernelArg::PtrReadOnly(right), KernelArg::PtrReadOnly(mask),
                KernelArg::PtrWriteOnly(leftMean), KernelArg::PtrWriteOnly(rightMean), leftIndex,
                rightIndex, left.cols, left.rows, leftMean.cols, leftMean.rows);
}

int getBGRAlphaVect(const cv::UMat& leftMeans, const cv::UMat& rightMeans,
                    cv::UMat& leftBGRAlpha, cv::UMat& rightBGRAlpha, int leftIndex,
                    int rightIndex, int sx0, int ex0, int sx1, int ex1, float addYaw, int size) {
  // The kernel divides 180 / size in integers, so size must lie in 1..180. With size 90 the step
  // is 2, and a column 4 past sx0 with addYaw 0.5 gets f = 4 · 0.5 / 2 = 1, the full gain g0.
  // leftMeans.cols is the row stride of both mean tables, and leftBGRAlpha.cols that of both
  // outputs.
  return launch(kGainProgram, "kernel_getBGRAlphaVect", perLine(leftBGRAlpha.rows),
                KernelArg::PtrReadOnly(leftMeans), KernelArg::PtrReadOnly(rightMeans),
                KernelArg::PtrWriteOnly(leftBGRAlpha), KernelArg::PtrWriteOnly(rightBGRAlpha),
                leftIndex, rightIndex, sx0, ex0, sx1, ex1, addYaw, size, leftBGRAlpha.cols,
                leftBGRAlpha.rows, leftMeans.cols, leftMeans.rows);
}

int getBGRAlpha(const cv::UMat& leftMeans, const cv::UMat& rightMeans, cv::UMat& BGRAlpha,
                int topIndex, int bottomIndex, int width, int height) {
  // Mean tables are indexed by panorama column, so they need at least width rows, and the cyclic
  // window needs width ≥ 10. Example for the upper lens: height 100 and L / M = 1.2 give a slope
  // of 4 · (1 − 1.2) / 100 = −0.008, so row 50, 25 rows past the quarter, gets gain 0.8.
  return launch(kGainProgram, "kernel_getBGRAlpha", perPixel(width, height),
                KernelArg::PtrReadOnly(leftMeans), KernelArg::PtrReadOnly(rightMeans),
                KernelArg::PtrWriteOnly(BGRAlpha), topIndex, bottomIndex, width, height,
                leftMeans.cols);
}

int openclMulCompensate(cv::UMat& bgrAlpha, cv::UMat compensation) {
  return launch(kSamplingProgram, "kernel_MulCompensate", perPixel(bgrAlpha.cols, bgrAlpha.rows),
                KernelArg::PtrWriteOnly(bgrAlpha), KernelArg::PtrReadOnly(compensation),
                bgrAlpha.cols, bgrAlpha.rows);
}

int openclGetRotMap(cv::UMat& map, cv::UMat sphereMap, const cv::UMat& rotation) {
  // The rotation must own its buffer: a 3 × 3 region cut from a larger matrix fails with -3.
  return launch(kSamplingProgram, "kernel_getRotMap", perPixel(map.cols, map.rows),
                KernelArg::PtrReadWrite(map), KernelArg::PtrReadOnly(sphereMap),
                KernelArg::PtrReadOnly(rotation), map.cols, map.rows, sphereMap.cols,
                sphereMap.rows);
}

int openclGetImage(const cv::UMat& in, cv::UMat& out, const cv::UMat& map) {
  const char* kernel = in.depth() == CV_32F ? "kernel_getImage_float" : "kernel_getImage";
  // A false value makes setArgs fail, so an unsupported pair returns -3 before anything runs.
  // Require takes up no argument index, so in is still argument 0.
  const bool supported = (in.depth() == CV_32F || in.depth() == CV_8U) && out.type() == in.type();
  return launch(kSamplingProgram, kernel, "kernel_getImage", perPixel(out.cols, out.rows),
                ocl_step::Require{supported}, KernelArg::PtrReadOnly(in), KernelArg::PtrWriteOnly(out), KernelArg::PtrReadOnly(map), in.cols,
                in.rows, in.channels(), out.cols, out.rows, map.cols, map.rows);
}

int openclGetImage(const cv::UMat& in, cv::UMat& out, const cv::UMat& map, const cv::UMat& mask) {
  const bool supported = in.depth() == CV_8U && out.type() == in.type();
  // out is bound read-write because pixels outside the mask must survive the run.
  return launch(kSamplingProgram, "kernel_getImage_fromMask", "kernel_getImage",
                perPixel(out.cols, out.rows), ocl_step::Require{supported},
                KernelArg::PtrReadOnly(in), KernelArg::PtrReadWrite(out),
                KernelArg::PtrReadOnly(map), KernelArg::PtrReadOnly(mask), in.cols, in.rows,
                in.channels(), out.cols, out.rows, map.cols, map.rows);
}

int openclBGRAlphaCompensate(cv::UMat fisheyeMap, cv::UMat& left, cv::UMat& right,
                             int offsetWidth, int offsetHeight, float cx0, float cy0,
                             float radius0, float cx1, float cy1, float radius1, float minRadius) {
  // left and right are added to, so the caller sets their starting values, and a second run adds
  // the factors again. right must match left's size, the only one passed.
  return launch(kSamplingProgram, "kernel_setBGRAlphaCompensate", perPixel(left.cols, left.rows),
                KernelArg::PtrReadOnly(fisheyeMap), KernelArg::PtrReadWrite(left),
                KernelArg::PtrReadWrite(right), left.cols, left.rows, offsetWidth, offsetHeight,
                cx0, cy0, radius0, cx1, cy1, radius1, minRadius);
}

int openclGetMean(cv::UMat left, cv::UMat right, cv::UMat mask, cv::UMat& leftMean,
                  cv::UMat& rightMean) {
  const char* kernel =
      meanKernel(left.type(), "kernel_getColumnMean_uchar3", "kernel_getColumnMean_ushort");
  if (kernel == nullptr) return kNotSupported;
  // One work-item per image column, where getMean uses one per row.
  return launch(kMeanProgram, kernel, "kernel_getImage", perLine(mask.cols),
                KernelArg::PtrReadOnly(left), KernelArg::PtrReadOnly(right),
                KernelArg::PtrReadOnly(mask), KernelArg::PtrReadWrite(leftMean),
                KernelArg::PtrReadWrite(rightMean), left.cols, left.rows, mask.cols, mask.rows,
                leftMean.cols, leftMean.rows);
}

}  // namespace cor::opencl_color_adjustment
