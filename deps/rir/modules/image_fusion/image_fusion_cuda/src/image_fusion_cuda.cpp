/*
 * Computes two per-pixel ratio maps that carry a pair of images towards their common blend. Init
 * fixes the size and prepares the stream, maps and buffers that compute reads. Both GetRatioMap
 * overloads check their inputs, run compute and then hand out result_, one as copies and one as
 * views. compute queues its kernels on a single stream, so each reads what the one before it
 * wrote; solvePoisson waits midway because its cosine transforms need the divergence in host
 * memory.
 */
#include "rir/image_fusion_cuda.h"

#include <cuda_runtime_api.h>

#include <vector>

#include <opencv2/core/cuda.hpp>

#include "fusion_cuda_kernels.h"
#include "llog/llog.h"
#include "rir/cud/cud_device.h"
#include "rir/cud/cud_error.h"
#include "rir/screened_poisson_solver.h"

namespace rir {

namespace {

using namespace fusion_cuda;

constexpr float kQuarterTurn = 1.5707964f;

// A view holds no reference on the matrix, so the matrix must outlive the work queued with it.
template <class T>
View<const T> in(const CUMat& m) {
  return {reinterpret_cast<const T*>(m.data()), static_cast<size_t>(m.step()), m.cols(), m.rows()};
}
template <class T>
View<T> out(const CUMat& m) {
  return {reinterpret_cast<T*>(m.data()), static_cast<size_t>(m.step()), m.cols(), m.rows()};
}

// The device matrix behind an array proxy (OpenCV's own accessor needs its
// CUDA build); anything else is the library's argument error.
const cv::cuda::GpuMat& deviceImage(cv::InputArray a) {
  // getObj returns an untyped pointer, so the kind has to be tested before the cast.
  if (a.kind() != cv::_InputArray::CUDA_GPU_MAT) CV_Error(cv::Error::StsBadArg, "a device image is expected");
  return *static_cast<const cv::cuda::GpuMat*>(a.getObj());
}
cv::cuda::GpuMat& deviceImage(cv::OutputArray a) {
  if (a.kind() != cv::_InputArray::CUDA_GPU_MAT) CV_Error(cv::Error::StsBadArg, "a device image is expected");
  return *static_cast<cv::cuda::GpuMat*>(a.getObj());
}

// Keeps the present allocation when shape and type already match, so repeated calls at one size
// reuse their buffers.
void ensure(CUMat& m, int rows, int cols, int type) {
  if (m.empty() || m.rows() != rows || m.cols() != cols || m.type() != type) m.create(rows, cols, type);
}

Status invalid(const char* message) {
  LLOG(ERROR) << message;
  return Status(kInvalidParam, message);
}

// A launch the runtime refused ends the call with its -70.
#define FUSION_LAUNCH(call, kernel)                                              \
  do {                                                                           \
    Status fusion_st_ = LaunchStatus(static_cast<int32_t>(call), kernel);       \
    if (!fusion_st_.ok()) return fusion_st_;                                     \
  } while (0)

}  // namespace

Status MLPFusionMLPCUDA::LaunchStatus(int32_t cudaError, const char* kernel) {
  if (cudaError == cudaSuccess) return Status(kOk);
  // The logged position is this line for each kernel, so the kernel's name is what tells refused
  // launches apart.
  return cud::ReportCudaError(cudaError, kernel, LLOG_FILE, __LINE__, LLOG_ERROR);
}

Status MLPFusionMLPCUDA::Init(int32_t width, int32_t height) {
  // Cleared first and set last: an early return leaves GetRatioMap answering -11 instead of
  // running on half-built maps.
  ready_ = false;
  width_ = width;
  height_ = height;
  Status st = cud::CudDevice::ChooseDevice(-1);
  if (!st.ok()) return st;
  // With one row, RatioPixel would have h = 0 and read row h - 1 = -1; two rows give h = 1.
  if (width < 2 || height < 2) return invalid("input image size invalid");
  if (!stream_.stream()) {
    st = stream_.Create(-1, 0);
    if (!st.ok()) return st;
  }
  cv::Mat fx, fy, bx, by;
  InitRotationMaps(0, kQuarterTurn, 0, cv::Size(width, height), fx, fy);
  InitRotationMaps(0, -kQuarterTurn, 0, cv::Size(width, height), bx, by);
  // The device images carry no pad column.
  fx -= 1.0f;
  bx -= 1.0f;
  kernelWidth_ = width;
  kernelHeight_ = height;
  // The solve covers the widened frame, so the denominators take its width: 200 columns give
  // int(240.002) = 240, a wrapped margin of 20 on each side.
  extendedWidth_ = ExtendedWidth(width);
  ScreenedPoissonSolver solver;
  solver.PrepareEigenvalueMap(cv::Size(extendedWidth_, height), denominators_);
  fwdMapX_.copyFrom(fx);
  fwdMapY_.copyFrom(fy);
  invMapX_.copyFrom(bx);
  invMapY_.copyFrom(by);
  for (int k = 0; k < 2; ++k) {
    ensure(rotated_[k], height, width, CV_8UC3);
    ensure(extended_[k], height, extendedWidth_, CV_8UC3);
    ensure(ratio_[k], height, width, CV_32FC3);
    ensure(blurred_[k], height, width, CV_32FC3);
    ensure(result_[k], height, width, CV_32FC3);
  }
  ensure(fused_, height, width, CV_8UC3);
  ensure(laplacian_, height, extendedWidth_, CV_32FC3);
  ensure(fusedExtended_, height, extendedWidth_, CV_8UC3);
  ready_ = true;
  return Status(kOk);
}

// Solves each channel on its own. The divergence clamps its neighbours at the border, and the
// cosine transform turns such a difference operator into one factor per frequency, so the solve is
// a division between a forward and an inverse transform.
Status MLPFusionMLPCUDA::solvePoisson() {
  cudaStream_t s = stream_.stream();
  hostLaplacian_.create(laplacian_.rows(), laplacian_.cols(), CV_32FC3);
  CUD_RETURN_IF_ERROR(cudaMemcpy2DAsync(hostLaplacian_.data, hostLaplacian_.step, laplacian_.data(),
                                        static_cast<size_t>(laplacian_.step()), hostLaplacian_.cols * 3 * sizeof(float),
                                        hostLaplacian_.rows, cudaMemcpyDeviceToHost, s),
                      "cudaMemcpy2DAsync", ERROR);
  // The copy above is only queued; the split below must not read the host matrix before it has
  // arrived.
  CUD_RETURN_IF_ERROR(cudaStreamSynchronize(s), "cudaStreamSynchronize", ERROR);
  std::vector<cv::Mat> planes;
  cv::split(hostLaplacian_, planes);
  for (cv::Mat& p : planes) {
    cv::Mat spectrum;
    cv::dct(p, spectrum, 0);
    cv::divide(spectrum, denominators_, spectrum, 1);
    cv::idct(spectrum, p, 0);
  }
  cv::Mat merged;
  cv::merge(planes, merged);
  merged.convertTo(hostFused_, CV_8UC3, 1, 0);
  // hostFused_ is a member, so the source outlives this queued copy. No wait is needed here:
  // FusionSide follows on the same stream, and compute synchronises at its end.
  CUD_RETURN_IF_ERROR(cudaMemcpy2DAsync(fusedExtended_.data(), static_cast<size_t>(fusedExtended_.step()),
                                        hostFused_.data, hostFused_.step, hostFused_.cols * 3, hostFused_.rows,
                                        cudaMemcpyHostToDevice, s),
                      "cudaMemcpy2DAsync", ERROR);
  return Status(kOk);
}

Status MLPFusionMLPCUDA::checkPair(const CUMat& a, const CUMat& b) const {
  if (!ready_) {
    LLOG(ERROR) << "image fusion: GetRatioMap before a successful Init";
    return Status(kUninited, "not inited");
  }
  if (a.size() != cv::Size(width_, height_)) return invalid("input image size invalid");
  if (b.size() != cv::Size(width_, height_)) return invalid("input image size invalid");
  if (CV_MAT_CN(a.type()) != 3 || CV_MAT_CN(b.type()) != 3) return invalid("input image channel invalid");
  return Status(kOk);
}

Status MLPFusionMLPCUDA::compute(const CUMat& a, const CUMat& b) {
  cudaStream_t s = stream_.stream();
  FUSION_LAUNCH(RemapExtend(in<uint8_t>(a), in<uint8_t>(b), in<float>(fwdMapX_), in<float>(fwdMapY_),
                            out<uint8_t>(rotated_[0]), out<uint8_t>(rotated_[1]), out<uint8_t>(extended_[0]),
                            out<uint8_t>(extended_[1]), s),
                "kernel_remap_extend");
  FUSION_LAUNCH(GetLaplacian(in<uint8_t>(extended_[0]), in<uint8_t>(extended_[1]), out<float>(laplacian_),
                             laplacianWeight_, s),
                "kernel_GetLaplacian");
  Status st = solvePoisson();
  if (!st.ok()) return st;
  FUSION_LAUNCH(FusionSide(in<uint8_t>(fusedExtended_), out<uint8_t>(fused_), s), "kernelFusionSide");
  FUSION_LAUNCH(CalRatio(in<uint8_t>(rotated_[0]), in<uint8_t>(rotated_[1]), in<uint8_t>(fused_),
                         out<float>(ratio_[0]), out<float>(ratio_[1]), s),
                "kernel_calRatio");
  // Read from the maps as they were, written aside.
  FUSION_LAUNCH(Blur(in<float>(ratio_[0]), in<float>(ratio_[1]), out<float>(blurred_[0]), out<float>(blurred_[1]), 3,
                     11, s),
                "kernel_blur");
  // Done before the back turn, while the poles are still whole rows. With 100 rows the fade spans
  // 25: at row 5 of it a ratio of 1.5 becomes 0.2 * 1.5 + 0.8 = 1.1.
  FUSION_LAUNCH(ControlRatioMap(out<float>(blurred_[0]), out<float>(blurred_[1]), kernelHeight_ / 4, s),
                "kernel_controlRatioMap");
  for (int k = 0; k < 2; ++k) {
    FUSION_LAUNCH(RemapBack(in<float>(blurred_[k]), in<float>(invMapX_), in<float>(invMapY_), out<float>(result_[k]),
                            s),
                  "kernel_remap_back");
  }
  // A tenth of the width, 20 of 200 columns; below 10 columns it is 0 and BalanceRow changes
  // nothing. Edge values 0.8 and 1.2 both become their mean 1.0, and the factors 1.25 and 0.83
  // return to 1 over these columns.
  const int e = static_cast<int>(0.1f * static_cast<float>(kernelWidth_));
  for (int k = 0; k < 2; ++k) {
    FUSION_LAUNCH(ControlLeftAndRight(out<float>(result_[k]), e, s), "kernel_controlLeftAndRight");
  }
  // After this wait the kernels no longer read the caller's images, and a failure while a kernel
  // ran, which the launch check cannot see, is reported.
  CUD_RETURN_IF_ERROR(cudaStreamSynchronize(s), "cudaStreamSynchronize", ERROR);
  return Status(kOk);
}

Status MLPFusionMLPCUDA::GetRatioMap(const CUMat& a, const CUMat& b, CUMat& out1, CUMat& out2) {
  if (a.empty() || b.empty()) return invalid("input image empty");
  Status st = checkPair(a, b);
  if (st.ok()) st = compute(a, b);
  if (!st.ok()) return st;
  CUMat* outs[2] = {&out1, &out2};
  for (int k = 0; k < 2; ++k) {
    // Created only once compute has finished with the inputs, so a failed compute leaves the
    // outputs as they were.
    ensure(*outs[k], height_, width_, CV_32FC3);
    CUD_RETURN_IF_ERROR(cudaMemcpy2DAsync(outs[k]->data(), static_cast<size_t>(outs[k]->step()), result_[k].data(),
                                          static_cast<size_t>(result_[k].step()), width_ * 3 * sizeof(float), height_,
                                          cudaMemcpyDeviceToDevice, stream_.stream()),
                        "cudaMemcpy2DAsync", ERROR);
  }
  CUD_RETURN_IF_ERROR(cudaStreamSynchronize(stream_.stream()), "cudaStreamSynchronize", ERROR);
  return Status(kOk);
}

Status MLPFusionMLPCUDA::GetRatioMap(cv::InputArray first, cv::InputArray second, cv::OutputArray out1,
                                     cv::OutputArray out2) {
  if (first.empty() || second.empty()) return invalid("input image empty");
  // Views of the callers' device memory; a host matrix throws here.
  const cv::cuda::GpuMat& ga = deviceImage(first);
  const cv::cuda::GpuMat& gb = deviceImage(second);
  cv::cuda::GpuMat& o1 = deviceImage(out1);
  cv::cuda::GpuMat& o2 = deviceImage(out2);
  const CUMat a(ga), b(gb);
  Status st = checkPair(a, b);
  if (st.ok()) st = compute(a, b);
  if (!st.ok()) return st;
  // Assigned last, so a failed call leaves the caller's headers on their old memory.
  o1 = result_[0].toGpuMat();
  o2 = result_[1].toGpuMat();
  return Status(kOk);
}

}  // namespace rir
