// Device matrices through OpenCV's array proxies, checked copies and waits,
// and the two-lens seam-map rewrite the CUDA blender and the CUDA map
// updater share. Device matrices through OpenCV's array proxies: a device image crosses the
// interface as a cv::cuda::GpuMat header over memory rir::CUMat allocated (a
// header never owns it). OpenCV's own GpuMat accessors need its CUDA build,
// so the headers are read and written through the array's object.
#pragma once

#if COR_WITH_CUDA
#include <vector>

#include <cuda_runtime_api.h>

#include <opencv2/core.hpp>
#include <opencv2/core/cuda.hpp>

#include "cumat/cumat.h"
#include "rir/cud/cud_stream.h"

namespace cor::device_arrays {

inline bool isDeviceImage(const cv::_InputArray& a) {
  return a.kind() == cv::_InputArray::CUDA_GPU_MAT;
}
inline bool isDeviceList(const cv::_InputArray& a) {
  return a.kind() == cv::_InputArray::STD_VECTOR_CUDA_GPU_MAT;
}
inline const cv::cuda::GpuMat& deviceImage(const cv::_InputArray& a) {
  return *static_cast<const cv::cuda::GpuMat*>(a.getObj());
}
inline const std::vector<cv::cuda::GpuMat>& deviceList(const cv::_InputArray& a) {
  return *static_cast<const std::vector<cv::cuda::GpuMat>*>(a.getObj());
}

// A matrix over the header's memory (no copy); empty for an empty header.
inline rir::CUMat wrap(const cv::cuda::GpuMat& g) {
  if (g.empty() || g.data == nullptr) return rir::CUMat();
  return rir::CUMat(g);
}

// Whether m holds device memory.
inline bool hasMemory(const rir::CUMat& m) { return !m.empty() && m.data() != nullptr; }

// The output's GpuMat becomes a header over m (empty when m is). False, and
// nothing written, when the output is not a device image.
inline bool handOut(const rir::CUMat& m, const cv::_OutputArray& out) {
  if (out.kind() != cv::_InputArray::CUDA_GPU_MAT) return false;
  *static_cast<cv::cuda::GpuMat*>(out.getObj()) =
      hasMemory(m) ? m.toGpuMat() : cv::cuda::GpuMat();
  return true;
}

// m (created when it lacks the image's shape) receives the host image, on
// the default stream; false after a log line naming `fn` and `what`.
bool upload(const cv::Mat& image, rir::CUMat& m, const char* fn, const char* what);
// The host image (created when it lacks m's shape) receives m; false after a
// log line.
bool download(const rir::CUMat& m, cv::Mat& image, const char* fn, const char* what);
// Waits for a stream (the null stream: the whole device); false after a log
// line.
bool finished(cudaStream_t stream, const char* fn, const char* what);

// Two ordinary (blocking) streams, one per lens.
class StreamPair {
 public:
  // Creates both; ok() tells whether that worked (logged otherwise).
  explicit StreamPair(const char* fn);
  bool ok() const { return ok_; }
  cudaStream_t left() const { return a_.stream(); }
  cudaStream_t right() const { return b_.stream(); }
  // Waits for both; false after a log line.
  bool finish(const char* fn, const char* what) const;

 private:
  rir::cud::CudStream a_, b_;
  bool ok_ = false;
};

// One lens's part of the seam-map rewrite: its fisheye-to-line map, the flow
// that moves it, its alpha, and its P × Q rectangle of a fisheye-to-sphere map.
struct LensSeam {
  const rir::CUMat& fish2Line;
  const rir::CUMat& flow;
  const rir::CUMat& alpha;
  rir::CUMat& lensMap;
};

// The blend-zone rewrite of both lenses through the line-to-sphere map, left
// on streams.left(), right on streams.right(); returns when both have
// finished. 0, or −1 after a log line.
int rewriteBlendZones(const LensSeam& left, const LensSeam& right, const rir::CUMat& line2Sphere,
                      int beltWidth, int beltHeight, int P, int Q, const StreamPair& streams,
                      const char* fn);

}  // namespace cor::device_arrays
#endif
