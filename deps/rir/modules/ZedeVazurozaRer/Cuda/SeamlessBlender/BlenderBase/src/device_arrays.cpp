/*
 * Copies matrices between host and device, waits for device work, and runs the seam-map rewrite of
 * both lenses side by side. Failures become a log line with the caller's name plus false or a
 * nonzero code, so callers can chain the steps and stop at the first that fails. The rewrite
 * queues one lens on each stream of a StreamPair, whose ok() must be checked first, and waits for
 * both.
 */
#include "CudaSeamlessBlender/device_arrays.h"

#include "Cuda/cuda_cor_seamless.h"
#include "llog/llog.h"

namespace cor::device_arrays {

bool upload(const cv::Mat& image, rir::CUMat& m, const char* fn, const char* what) {
  if (image.empty()) {
    LLOG(ERROR) << fn << ": the host " << what << " is empty";
    return false;
  }
  // A buffer that already fits is kept, so headers handed out over it stay valid and see the new
  // content.
  if (!hasMemory(m) || m.rows() != image.rows || m.cols() != image.cols ||
      m.type() != image.type())
    m.create(image.rows, image.cols, image.type());
  if (!hasMemory(m)) {
    LLOG(ERROR) << fn << ": no device memory for the " << what;
    return false;
  }
  // Host and device rows may be padded differently, hence a step for each side and a width in
  // bytes: 60 columns of two floats copy 480 bytes per row.
  const cudaError_t e =
      cudaMemcpy2D(m.data(), static_cast<size_t>(m.step()), image.data, image.step[0],
                   static_cast<size_t>(image.cols) * image.elemSize(),
                   static_cast<size_t>(image.rows), cudaMemcpyHostToDevice);
  if (e != cudaSuccess) {
    LLOG(ERROR) << fn << ": uploading the " << what << " failed: " << cudaGetErrorString(e);
    return false;
  }
  return true;
}

bool download(const rir::CUMat& m, cv::Mat& image, const char* fn, const char* what) {
  if (!hasMemory(m)) {
    LLOG(ERROR) << fn << ": the device " << what << " is empty";
    return false;
  }
  image.create(m.rows(), m.cols(), m.type());
  const cudaError_t e = cudaMemcpy2D(image.data, image.step[0], m.data(),
                                     static_cast<size_t>(m.step()),
                                     static_cast<size_t>(m.cols()) * image.elemSize(),
                                     static_cast<size_t>(m.rows()), cudaMemcpyDeviceToHost);
  if (e != cudaSuccess) {
    LLOG(ERROR) << fn << ": downloading the " << what << " failed: " << cudaGetErrorString(e);
    return false;
  }
  return true;
}

bool finished(cudaStream_t stream, const char* fn, const char* what) {
  const cudaError_t e =
      stream == nullptr ? cudaDeviceSynchronize() : cudaStreamSynchronize(stream);
  // Errors of work queued earlier can surface at this wait, which is why the message names that
  // work.
  if (e == cudaSuccess) return true;
  LLOG(ERROR) << fn << ": " << what << " failed: " << cudaGetErrorString(e);
  return false;
}

StreamPair::StreamPair(const char* fn) {
  const rir::Status a = a_.Create(-1, 0), b = b_.Create(-1, 0);
  ok_ = a.ok() && b.ok();
  if (!ok_) LLOG(ERROR) << fn << ": no streams: " << (a.ok() ? b : a).ToString();
}

bool StreamPair::finish(const char* fn, const char* what) const {
  // Both waits are made before the results are combined; a plain && on the calls would skip the
  // right stream when the left one failed.
  const bool a = finished(left(), fn, what);
  const bool b = finished(right(), fn, what);
  return a && b;
}

int rewriteBlendZones(const LensSeam& left, const LensSeam& right, const rir::CUMat& line2Sphere,
                      int beltWidth, int beltHeight, int P, int Q, const StreamPair& streams,
                      const char* fn) {
  using cuda_cor_seamless::getLineSphereMap;
  int rc = getLineSphereMap(left.fish2Line, left.flow, left.alpha, line2Sphere, left.lensMap,
                            beltWidth, beltHeight, P, Q, streams.left());
  // The right lens is queued even if the left one failed, and the wait below still covers whatever
  // either call had started on the caller's matrices.
  if (getLineSphereMap(right.fish2Line, right.flow, right.alpha, line2Sphere, right.lensMap,
                       beltWidth, beltHeight, P, Q, streams.right()) != 0)
    rc = -1;
  // Both streams end before anything (a blend on a stream of its own among
  // them) reads the maps.
  if (!streams.finish(fn, "the seam-map rewrite")) rc = -1;
  return rc;
}

}  // namespace cor::device_arrays
