/*
 * Expands one table of conversion members into constant descriptors and builds each public
 * function as a thin wrapper that packs its planes and strides into arrays of three. Entry
 * operations pass through toBgr or fromBgr, which check the arguments and, for host planes, go
 * through temporary device planes. Kernel step functions skip that stage and go straight to
 * runStep, where both routes meet and the kernel is launched. The only shared data are the
 * constant descriptors, so everything a call allocates besides the BGR image lives in its own
 * stack frame.
 */
#include "OpenclColorConvert/OpenclColorConvert.h"

#include <array>

#include <opencv2/core/ocl.hpp>

#include "OpenclColorAdjustment/ocl_kernel_step.h"
#include "convert_programs.h"

namespace cor {

namespace {

using cv::ocl::KernelArg;
namespace step = ocl_step;

// Decided in this file before any kernel step is involved, unlike the other results, which use the
// ocl_step codes.
constexpr int kBadModeOrSize = -5;

enum class Direction { ToBgr, FromBgr };
// Layout decides the number of planes, the chroma width and which argument list runStep passes to
// the kernel.
enum class Layout { SemiPlanar, Planar };

// One member of the family: its kernel, program text and form.
struct Member {
  // Must equal the name of a __kernel function inside text, since the kernel is looked up by this
  // string.
  const char* kernel;
  // Members may share a text: both directions, and the 8-bit and 10-bit forms, of one layout and
  // range sit in the same program.
  const char* text;
  Direction direction;
  Layout layout;
  bool tenBit;
};

// The twelve members, in the order of the entry operations below.
#define COR_CONVERT_MEMBERS(X)                                                         \
  X(YUV420sp2BGR, kYuv420spProgram, ToBgr, SemiPlanar, false)                          \
  X(YUVJ420sp2BGR, kYuvJ420spProgram, ToBgr, SemiPlanar, false)                        \
  X(YUVJ420sp2BGR10, kYuvJ420spProgram, ToBgr, SemiPlanar, true)                       \
  X(BGR2YUV420sp, kYuv420spProgram, FromBgr, SemiPlanar, false)                        \
  X(BGR2YUVJ420sp, kYuvJ420spProgram, FromBgr, SemiPlanar, false)                      \
  X(BGR2YUVJ420sp10, kYuvJ420spProgram, FromBgr, SemiPlanar, true)                     \
  X(YUV420PToBGR, kYuv420pProgram, ToBgr, Planar, false)                               \
  X(YUVJ420PToBGR, kYuvJ420pProgram, ToBgr, Planar, false)                             \
  X(YUVJ420PToBGR10, kYuvJ420pProgram, ToBgr, Planar, true)                            \
  X(BGRToYUV420P, kYuv420pProgram, FromBgr, Planar, false)                             \
  X(BGRToYUVJ420P, kYuvJ420pProgram, FromBgr, Planar, false)                           \
  X(BGRToYUVJ420P10, kYuvJ420pProgram, FromBgr, Planar, true)

// The row name is used twice, as the kernel string and as the constant's suffix. The BGRToYUV420P
// row becomes kBGRToYUV420P{"BGRToYUV420P", color_convert::kYuv420pProgram, Direction::FromBgr,
// Layout::Planar, false}. Renaming a row therefore means renaming the kernel in its program text
// too.
#define COR_CONVERT_ENTRY(name, text, direction, layout, tenBit) \
  constexpr Member k##name{#name, color_convert::text, Direction::direction, Layout::layout, tenBit};
COR_CONVERT_MEMBERS(COR_CONVERT_ENTRY)
#undef COR_CONVERT_ENTRY

int bgrType(const Member& m) { return m.tenBit ? CV_16UC3 : CV_8UC3; }
// Planes are single-channel even for interleaved chroma, which is treated as W samples per row
// rather than W/2 two-channel pixels.
int planeType(const Member& m) { return m.tenBit ? CV_16UC1 : CV_8UC1; }
int sampleBytes(const Member& m) { return m.tenBit ? 2 : 1; }

// Plane p's (rows, columns) for a W × H frame: luma, then chroma (one
// interleaved plane, or U and V).
cv::Size planeSize(const Member& m, int p, int width, int height) {
  // cv::Size takes the width first. For an 8 × 4 frame luma is {8, 4}, semi-planar chroma {8, 2}
  // and each planar chroma plane {4, 2}.
  if (p == 0) return {width, height};
  return {m.layout == Layout::SemiPlanar ? width : width / 2, height / 2};
}
int planeCount(const Member& m) { return m.layout == Layout::SemiPlanar ? 2 : 3; }

// The kernel step: the member's kernel over the BGR image and three device
// buffers (the third unused for semi-planar members) with their row strides
// in samples.
int runStep(const Member& m, const cv::UMat& bgr, void* const planes[3], const int steps[3]) {
  // One work item per BGR pixel, with columns as dimension 0 because the kernels read x from
  // get_global_id(0).
  const step::Launch launch{static_cast<size_t>(bgr.cols), static_cast<size_t>(bgr.rows), 16, 16};
  const bool toBgr = m.direction == Direction::ToBgr;
  // The write-only form needs a non-const image; YUV to BGR members get one.
  cv::UMat& image = const_cast<cv::UMat&>(bgr);
  // The Ptr forms pass the bare buffer without step or offset. That is why columns and rows follow
  // as separate arguments, and why the image must be continuous: a kernel finds pixel (x, y) at 3
  // * (y * width + x).
  const KernelArg bgrArg = toBgr ? KernelArg::PtrWriteOnly(image) : KernelArg::PtrReadOnly(bgr);
  // A null third plane is normal for semi-planar members, so it is only required for planar ones.
  const step::Require planesSet{planes[0] != nullptr && planes[1] != nullptr &&
                                (m.layout == Layout::SemiPlanar || planes[2] != nullptr)};
  // Repeated here because the kernel step functions arrive without checkArguments; a 10-bit kernel
  // on an 8-bit image would address twice the bytes it has.
  const step::Require bgrMatches{bgr.type() == bgrType(m)};
  if (m.layout == Layout::SemiPlanar) {
    // Kernel arguments are positional, so this order has to follow the kernel's parameter list:
    // image, planes, size, strides. Both semi-planar planes share the single stride.
    return step::call(m.text, m.kernel, launch, planesSet, bgrMatches, bgrArg, planes[0],
                      planes[1], bgr.cols, bgr.rows, steps[0]);
  }
  return step::call(m.text, m.kernel, launch, planesSet, bgrMatches, bgrArg, planes[0], planes[1],
                    planes[2], bgr.cols, bgr.rows, steps[0], steps[1], steps[2]);
}

bool sizeUsable(int width, int height) {
  // Odd sizes would break the halved chroma: with width 5 a planar plane gets 5 / 2 = 2 columns,
  // while pixel x = 4 addresses column 2, the third.
  return width > 0 && height > 0 && width % 2 == 0 && height % 2 == 0;
}

// Every plane given and each stride at least one row of its plane (bytes in
// memory mode 0, samples in memory mode 3).
bool planesUsable(const Member& m, const uint8_t* const planes[3], const int strides[3],
                  int width, int height, int memoryMode) {
  for (int p = 0; p < planeCount(m); ++p) {
    // For a 10-bit planar frame of width 8, mode 0 needs strides of at least 16, 8 and 8 bytes;
    // mode 3 needs 8, 4 and 4 samples.
    const int row = planeSize(m, p, width, height).width * (memoryMode == 0 ? sampleBytes(m) : 1);
    if (planes[p] == nullptr || strides[p] < row) return false;
  }
  return true;
}

// Host planes of the caller as OpenCV headers with the caller's strides.
std::array<cv::Mat, 3> hostPlanes(const Member& m, const uint8_t* const planes[3],
                                  const int strides[3], int width, int height) {
  std::array<cv::Mat, 3> out;
  for (int p = 0; p < planeCount(m); ++p) {
    // The header only wraps the caller's memory, without copying or owning it. The const_cast is
    // needed because cv::Mat takes a mutable pointer; toBgr only reads through these headers,
    // while fromBgr writes through them to planes its caller passed as mutable.
    out[p] = cv::Mat(planeSize(m, p, width, height), planeType(m), const_cast<uint8_t*>(planes[p]),
                     static_cast<size_t>(strides[p]));
  }
  return out;
}

// Strides of continuous device planes, in samples.
void devicePlaneSteps(const Member& m, int width, int steps[3]) {
  // These replace the caller's strides once planes have been copied to the device, where rows are
  // packed. The third entry is also set for semi-planar members, but runStep ignores it there.
  steps[0] = width;
  steps[1] = m.layout == Layout::SemiPlanar ? width : width / 2;
  steps[2] = width / 2;
}

// The caller's buffers as device plane handles (memory mode 3).
struct CallerHandles {
  // In memory mode 3 these values are buffer handles rather than addresses, so they are passed on
  // and must not be dereferenced on the host.
  void* planes[3];
  explicit CallerHandles(const uint8_t* const p[3]) {
    for (int i = 0; i < 3; ++i) planes[i] = const_cast<uint8_t*>(p[i]);
  }
};

// The checks both directions share: -5 for the memory mode or the frame size,
// -3 for the BGR image or the planes, else 0.
int checkArguments(const Member& m, const cv::UMat& bgr, const uint8_t* const planes[3],
                   const int strides[3], int width, int height, int memoryMode) {
  // Tested first, so a call with both a bad size and a null plane reports -5, not -3.
  if (!sizeUsable(width, height) || (memoryMode != 0 && memoryMode != 3)) return kBadModeOrSize;
  if (bgr.cols != width || bgr.rows != height || bgr.type() != bgrType(m) ||
      !step::isWholeImage(bgr) || !planesUsable(m, planes, strides, width, height, memoryMode)) {
    return step::kArgError;
  }
  return step::kOk;
}

int toBgr(const Member& m, const uint8_t* const planes[3], const int strides[3], cv::UMat& bgr,
          int width, int height, int memoryMode) {
  // Checked ahead of the shared checks so that an unusable size never reaches create. The memory
  // mode and the planes are examined only afterwards, so a call rejected for those can still leave
  // an empty bgr allocated.
  if (!sizeUsable(width, height)) return kBadModeOrSize;
  if (bgr.empty()) bgr.create(height, width, bgrType(m));
  const int checked = checkArguments(m, bgr, planes, strides, width, height, memoryMode);
  if (checked != step::kOk) return checked;
  // The temporary CallerHandles lives until the end of this full expression, so its array stays
  // valid throughout runStep. The strides are already in samples and need no conversion.
  if (memoryMode == 3) return runStep(m, bgr, CallerHandles(planes).planes, strides);
  if (!cv::ocl::useOpenCL()) return step::kNoKernel;
  const std::array<cv::Mat, 3> host = hostPlanes(m, planes, strides, width, height);
  // These images own the buffers behind handles and so must outlive runStep; the raw handles keep
  // nothing alive.
  std::array<cv::UMat, 3> device;
  void* handles[3] = {nullptr, nullptr, nullptr};
  for (int p = 0; p < planeCount(m); ++p) {
    // The upload drops row padding: with width 6 and stride 8, the host advances 8 bytes per row
    // and the device plane 6. Hence the kernel gets steps, not strides.
    host[p].copyTo(device[p]);
    handles[p] = device[p].handle(cv::ACCESS_READ);
  }
  int steps[3];
  devicePlaneSteps(m, width, steps);
  return runStep(m, bgr, handles, steps);
}

int fromBgr(const Member& m, const cv::UMat& bgr, uint8_t* const planes[3], const int strides[3],
            int width, int height, int memoryMode) {
  const uint8_t* const inputs[3] = {planes[0], planes[1], planes[2]};
  const int checked = checkArguments(m, bgr, inputs, strides, width, height, memoryMode);
  if (checked != step::kOk) return checked;
  // The kernel writes straight into the caller's buffers here, so there is no copy back.
  if (memoryMode == 3) return runStep(m, bgr, CallerHandles(inputs).planes, strides);
  if (!cv::ocl::useOpenCL()) return step::kNoKernel;
  // Device planes are written whole by the kernel; the host planes get them
  // back only after a successful run.
  std::array<cv::Mat, 3> host = hostPlanes(m, inputs, strides, width, height);
  std::array<cv::UMat, 3> device;
  void* handles[3] = {nullptr, nullptr, nullptr};
  for (int p = 0; p < planeCount(m); ++p) {
    // Only allocated, not uploaded, since the kernel overwrites every sample.
    device[p].create(host[p].size(), host[p].type());
    // ACCESS_WRITE tells OpenCV that the device copy is about to become the current one. It cannot
    // see a write made through a raw handle, and the later copyTo relies on this.
    handles[p] = device[p].handle(cv::ACCESS_WRITE);
  }
  int steps[3];
  devicePlaneSteps(m, width, steps);
  const int status = runStep(m, bgr, handles, steps);
  if (status != step::kOk) return status;
  // The host headers already have the matching size and type, so copyTo does not reallocate but
  // fills the caller's memory. It follows the caller's stride, leaving padding between rows
  // untouched.
  for (int p = 0; p < planeCount(m); ++p) device[p].copyTo(host[p]);
  return step::kOk;
}

}  // namespace

// ---- Entry operations ----

#define COR_SP_TO_BGR(name, member)                                                      \
  int name(const uint8_t* luma, const uint8_t* chroma, cv::UMat& bgr, int width,         \
           int stride, int height, int memoryMode) {                                     \
    const uint8_t* const planes[3] = {luma, chroma, nullptr};                            \
    const int strides[3] = {stride, stride, 0};                                          \
    return toBgr(member, planes, strides, bgr, width, height, memoryMode);               \
  }
// One stride serves both planes because an interleaved chroma row holds W samples, as many as a
// luma row. The null plane and zero stride fill the unused third slot, which the checks skip.
#define COR_SP_FROM_BGR(name, member)                                                    \
  int name(const cv::UMat& bgr, uint8_t* luma, uint8_t* chroma, int width, int stride,   \
           int height, int memoryMode) {                                                 \
    uint8_t* const planes[3] = {luma, chroma, nullptr};                                  \
    const int strides[3] = {stride, stride, 0};                                          \
    return fromBgr(member, bgr, planes, strides, width, height, memoryMode);             \
  }
// Planes and strides are matched by index, so both arrays must keep the order Y, U, V.
#define COR_P_TO_BGR(name, member)                                                       \
  int name(const uint8_t* y, const uint8_t* u, const uint8_t* v, cv::UMat& bgr,          \
           int width, int yStride, int uStride, int vStride, int height,                 \
           int memoryMode) {                                                             \
    const uint8_t* const planes[3] = {y, u, v};                                          \
    const int strides[3] = {yStride, uStride, vStride};                                  \
    return toBgr(member, planes, strides, bgr, width, height, memoryMode);               \
  }
#define COR_P_FROM_BGR(name, member)                                                     \
  int name(const cv::UMat& bgr, uint8_t* y, uint8_t* u, uint8_t* v, int width,           \
           int yStride, int uStride, int vStride, int height, int memoryMode) {          \
    uint8_t* const planes[3] = {y, u, v};                                                \
    const int strides[3] = {yStride, uStride, vStride};                                  \
    return fromBgr(member, bgr, planes, strides, width, height, memoryMode);             \
  }

// The macro chosen must agree with the member's direction and layout, because toBgr and fromBgr do
// not compare them. The direction also sets whether runStep passes the image as read-only or
// write-only.
COR_SP_TO_BGR(convertYUV420sp2BGR, kYUV420sp2BGR)
COR_SP_TO_BGR(convertYUVJ420sp2BGR, kYUVJ420sp2BGR)
COR_SP_TO_BGR(convertYUVJ420sp2BGR10, kYUVJ420sp2BGR10)
COR_SP_FROM_BGR(convertBGR2YUV420sp, kBGR2YUV420sp)
COR_SP_FROM_BGR(convertBGR2YUVJ420sp, kBGR2YUVJ420sp)
COR_SP_FROM_BGR(convertBGR2YUVJ420sp10, kBGR2YUVJ420sp10)
COR_P_TO_BGR(convertYUV420PToBGR, kYUV420PToBGR)
COR_P_TO_BGR(convertYUVJ420PToBGR, kYUVJ420PToBGR)
COR_P_TO_BGR(convertYUVJ420PToBGR10, kYUVJ420PToBGR10)
COR_P_FROM_BGR(convertBGRToYUV420P, kBGRToYUV420P)
COR_P_FROM_BGR(convertBGRToYUVJ420P, kBGRToYUVJ420P)
COR_P_FROM_BGR(convertBGRToYUVJ420P10, kBGRToYUVJ420P10)

// ---- Kernel steps ----

#define COR_SP_STEP_TO_BGR(name, member)                                  \
  int name(void* luma, void* chroma, cv::UMat& bgr, int widthStep) {      \
    void* const planes[3] = {luma, chroma, nullptr};                      \
    const int steps[3] = {widthStep, widthStep, 0};                       \
    return runStep(member, bgr, planes, steps);                           \
  }
#define COR_SP_STEP_FROM_BGR(name, member)                                \
  int name(const cv::UMat& bgr, void* luma, void* chroma, int widthStep) { \
    void* const planes[3] = {luma, chroma, nullptr};                      \
    const int steps[3] = {widthStep, widthStep, 0};                       \
    return runStep(member, bgr, planes, steps);                           \
  }
#define COR_P_STEP_TO_BGR(name, member)                                                    \
  int name(void* y, void* u, void* v, cv::UMat& bgr, int yWidthStep, int uWidthStep,       \
           int vWidthStep) {                                                               \
    void* const planes[3] = {y, u, v};                                                     \
    const int steps[3] = {yWidthStep, uWidthStep, vWidthStep};                             \
    return runStep(member, bgr, planes, steps);                                            \
  }
#define COR_P_STEP_FROM_BGR(name, member)                                                  \
  int name(const cv::UMat& bgr, void* y, void* u, void* v, int yWidthStep, int uWidthStep, \
           int vWidthStep) {                                                               \
    void* const planes[3] = {y, u, v};                                                     \
    const int steps[3] = {yWidthStep, uWidthStep, vWidthStep};                             \
    return runStep(member, bgr, planes, steps);                                            \
  }

COR_SP_STEP_TO_BGR(openclYUV420sp2BGR, kYUV420sp2BGR)
COR_SP_STEP_TO_BGR(openclYUVJ420sp2BGR, kYUVJ420sp2BGR)
COR_SP_STEP_TO_BGR(openclYUVJ420sp2BGR10, kYUVJ420sp2BGR10)
COR_SP_STEP_FROM_BGR(openclBGR2YUV420sp, kBGR2YUV420sp)
COR_SP_STEP_FROM_BGR(openclBGR2YUVJ420sp, kBGR2YUVJ420sp)
COR_SP_STEP_FROM_BGR(openclBGR2YUVJ420sp10, kBGR2YUVJ420sp10)
COR_P_STEP_TO_BGR(openclYUV420PToBGR, kYUV420PToBGR)
COR_P_STEP_TO_BGR(openclYUVJ420PToBGR, kYUVJ420PToBGR)
COR_P_STEP_TO_BGR(openclYUVJ420PToBGR10, kYUVJ420PToBGR10)
COR_P_STEP_FROM_BGR(openclBGRToYUV420P, kBGRToYUV420P)
COR_P_STEP_FROM_BGR(openclBGRToYUVJ420P, kBGRToYUVJ420P)
COR_P_STEP_FROM_BGR(openclBGRToYUVJ420P10, kBGRToYUVJ420P10)

}  // namespace cor
