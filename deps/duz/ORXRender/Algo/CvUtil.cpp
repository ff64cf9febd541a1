/*
 * Tests for a usable CUDA device, merges and halves lens maps, converts decoded YUV planes to BGR
 * and wraps the CUDA driver's context calls. The map functions are templates over a row function,
 * so the vector and scalar paths share their checks and row walk and differ just in the inner
 * loop. The context calls go through one process-wide table pair that is loaded on first need;
 * without a driver they do nothing or report false or null.
 */
#include "Algo/CvUtil.h"

#include <cstring>
#include <mutex>

#include <libyuv/convert.h>
#include <libyuv/convert_argb.h>
#include <opencv2/core/cuda.hpp>
#include <opencv2/core/hal/intrin.hpp>
#include <opencv2/imgproc.hpp>

#include "Util/CudaLibraries.h"
#include "av_toolbox/frame_util.h"
#include "llog/llog.h"

namespace orxrender {

bool CheckCudaAvailable() {
  try {
    const int count = cv::cuda::getCudaEnabledDeviceCount();
    bool compatible = false;
    // The device is queried only after a positive count, because an OpenCV built without CUDA
    // throws on such calls. The count itself can be 0 or, with a missing or unsuitable driver, -1.
    if (count > 0) {
      const cv::cuda::DeviceInfo info(cv::cuda::getDevice());
      compatible = info.isCompatible();
    }
    if (count <= 0 || !compatible) {
      LLOG(INFO) << "no comptiable device for cuda accel";
      return false;
    }
    return true;
  } catch (const cv::Exception&) {
    // An OpenCV error counts as having no device; this path logs nothing.
    return false;
  }
}

namespace {

void checkMergeInputs(const cv::Mat& left, const cv::Mat& right) {
  CHECK(left.type() == CV_32FC2);
  CHECK(right.type() == CV_32FC2);
  // The stitcher makes both maps at its map size.
  CHECK(left.size() == right.size()) << "lens maps of " << left.cols << "x" << left.rows << " and " << right.cols
                                     << "x" << right.rows;
}

// One row: each pixel's 8 bytes of the left map, then those of the right.
void mergeRowScalar(const float* left, const float* right, float* out, int cols) {
  for (int c = 0; c < cols; c++) {
    std::memcpy(out + 4 * c, left + 2 * c, 8);
    std::memcpy(out + 4 * c + 2, right + 2 * c, 8);
  }
}

void mergeRow(const float* left, const float* right, float* out, int cols) {
  int c = 0;
#if CV_SIMD128_64F
  // Two pixels of each map a step; the element pairs are moved as 64-bit
  // lanes (a shuffle, no arithmetic), so the bytes stay as they are.
  for (; c + 2 <= cols; c += 2) {
    const cv::v_float64x2 l = cv::v_load(reinterpret_cast<const double*>(left + 2 * c));
    const cv::v_float64x2 r = cv::v_load(reinterpret_cast<const double*>(right + 2 * c));
    cv::v_float64x2 lo, hi;
    cv::v_zip(l, r, lo, hi);
    cv::v_store(reinterpret_cast<double*>(out + 4 * c), lo);
    cv::v_store(reinterpret_cast<double*>(out + 4 * c + 4), hi);
  }
#endif
  // Finishes what the vector loop left: the odd last pixel, or the whole row without SIMD. With
  // cols 5 the loop ends at c = 4, and one pixel is read from left + 8 and written at out + 16.
  mergeRowScalar(left + 2 * c, right + 2 * c, out + 4 * c, cols - c);
}

template <typename Row>
void mergeMaps(const cv::Mat& left, const cv::Mat& right, float* output, Row row) {
  checkMergeInputs(left, right);
  const int cols = left.cols;
  // Maps without row padding are handled as one long row of total() pixels. Otherwise each row is
  // placed at its packed position: in a map 100 pixels wide, row 2 starts at float 800.
  if (left.isContinuous() && right.isContinuous()) {
    row(left.ptr<float>(), right.ptr<float>(), output, int(left.total()));
    return;
  }
  for (int r = 0; r < left.rows; r++) row(left.ptr<float>(r), right.ptr<float>(r), output + size_t(r) * cols * 4, cols);
}

// x' = x * 0.5 + offset, y' = y * 1 + (-0): the first lens adds -0 (so
// x' = 0.5 x for every x, -0 included), the second 0.5. Adding -0 keeps
// every y as it is.
constexpr float kNegativeZero = -0.0f;

void halfRowScalar(const float* in, float* out, int cols, float offset) {
  for (int c = 0; c < cols; c++) {
    out[2 * c] = in[2 * c] * 0.5f + offset;
    out[2 * c + 1] = in[2 * c + 1] * 1.0f + kNegativeZero;
  }
}

void halfRow(const float* in, float* out, int cols, float offset) {
  int c = 0;
#if CV_SIMD128
  const cv::v_float32x4 scale(0.5f, 1.0f, 0.5f, 1.0f);
  const cv::v_float32x4 add(offset, kNegativeZero, offset, kNegativeZero);
  for (; c + 2 <= cols; c += 2) {
    cv::v_store(out + 2 * c, cv::v_load(in + 2 * c) * scale + add);
  }
#endif
  halfRowScalar(in + 2 * c, out + 2 * c, cols - c, offset);
}

template <typename Row>
cv::Mat halveMap(const cv::Mat& map, bool firstLens, Row row) {
  CHECK(map.type() == CV_32FC2);
  // The result is a new matrix, so an input that is a view of other rows, like the stitcher's
  // Steadix halves, stays unchanged.
  cv::Mat result(map.rows, map.cols, map.type());
  // An x of 0.6 becomes 0.3 for the first lens and 0.8 for the second.
  const float offset = firstLens ? kNegativeZero : 0.5f;
  for (int r = 0; r < map.rows; r++) row(map.ptr<float>(r), result.ptr<float>(r), map.cols, offset);
  return result;
}

// Bytes of a plane, which must be continuous and hold at least `bytes`.
const uint8_t* planeBytes(const cv::Mat& plane, size_t bytes) {
  // Only the depth is checked, not the channel count: interleaved chroma may come as one or two
  // channels, and the size test below counts bytes.
  CHECK(plane.depth() == CV_8U);
  CHECK(plane.isContinuous());
  CHECK(plane.total() * plane.elemSize() >= bytes) << "a plane of " << plane.total() * plane.elemSize()
                                                   << " bytes where " << bytes << " are needed";
  return plane.ptr<uint8_t>();
}

}  // namespace

void MergeUVMap(const cv::Mat& leftUVMap, const cv::Mat& rightUVMap, float* output) {
  mergeMaps(leftUVMap, rightUVMap, output, mergeRow);
}

cv::Mat ConvertTo2FisheyeMergedMap(const cv::Mat& map, bool firstLens) { return halveMap(map, firstLens, halfRow); }

namespace cvutil_detail {
void MergeUVMapScalar(const cv::Mat& leftUVMap, const cv::Mat& rightUVMap, float* output) {
  mergeMaps(leftUVMap, rightUVMap, output, mergeRowScalar);
}
cv::Mat ConvertTo2FisheyeMergedMapScalar(const cv::Mat& map, bool firstLens) {
  return halveMap(map, firstLens, halfRowScalar);
}
}  // namespace cvutil_detail

cv::Mat YUV2BGR(const std::vector<cv::Mat>& yuv, bool fullRange) {
  if (yuv.size() != 2) CHECK(yuv.size() == 3);
  const int width = yuv[0].cols, height = yuv[0].rows;
  // Chroma as FFmpeg lays it out: odd sizes round up.
  const int chromaW = (width + 1) / 2, chromaH = (height + 1) / 2;
  const uint8_t* y = planeBytes(yuv[0], size_t(width) * height);
  cv::Mat rgba(height, width, CV_8UC4);
  uint8_t* dst = rgba.ptr<uint8_t>();
  const int dstStride = width * 4;
  if (yuv.size() == 2) {
    // One chroma sample is a U and a V byte, so an image 5 pixels wide has 3 samples and a chroma
    // row of 6 bytes.
    const int uvStride = chromaW * 2;
    const uint8_t* uv = planeBytes(yuv[1], size_t(uvStride) * chromaH);
    if (fullRange) {
      // J420ToABGR reads three separate planes, so the interleaved chroma is split into a
      // temporary frame first. The shared pointer frees it at the end of this block.
      std::shared_ptr<AVFrame> planar = cor::NewVideoFrame(width, height, AV_PIX_FMT_YUVJ420P, 1);
      CHECK(planar) << "a " << width << "x" << height << " frame";
      libyuv::NV12ToI420(y, width, uv, uvStride, planar->data[0], planar->linesize[0], planar->data[1],
                         planar->linesize[1], planar->data[2], planar->linesize[2], width, height);
      libyuv::J420ToABGR(planar->data[0], planar->linesize[0], planar->data[1], planar->linesize[1], planar->data[2],
                         planar->linesize[2], dst, dstStride, width, height);
    } else {
      libyuv::NV12ToABGR(y, width, uv, uvStride, dst, dstStride, width, height);
    }
  } else {
    const size_t chromaBytes = size_t(chromaW) * chromaH;
    const uint8_t* u = planeBytes(yuv[1], chromaBytes);
    const uint8_t* v = planeBytes(yuv[2], chromaBytes);
    if (fullRange) {
      libyuv::J420ToABGR(y, width, u, chromaW, v, chromaW, dst, dstStride, width, height);
    } else {
      libyuv::I420ToABGR(y, width, u, chromaW, v, chromaW, dst, dstStride, width, height);
    }
  }
  cv::Mat bgr;
  // libyuv names ABGR by the little-endian word, so the bytes in memory are R, G, B, A. That is
  // why the source order here is RGBA; reading it as ABGR would mix up the channels.
  cv::cvtColor(rgba, bgr, cv::COLOR_RGBA2BGR);
  return bgr;
}

namespace {

// The render side's own table pair: process-wide, and never freed (work on
// other threads may still call through it while the process ends).
CudaLibraries& visionCudaLibraries() {
  static CudaLibraries* const libraries = new CudaLibraries;
  return *libraries;
}

}  // namespace

// The context calls below run this first, so their callers need no set-up order.
void EnsureCudaTablesLoaded() { LoadCudaOnce(visionCudaLibraries()); }

bool PushCudaContext(void* context) {
  EnsureCudaTablesLoaded();
  CudaDriverFunctions* driver = visionCudaLibraries().driver;
  if (!driver) return false;
  driver->cuCtxPushCurrent_v2(context);
  return true;
}

void PopCudaContext() {
  EnsureCudaTablesLoaded();
  CudaDriverFunctions* driver = visionCudaLibraries().driver;
  if (!driver) return;
  void* popped = nullptr;
  driver->cuCtxPopCurrent_v2(&popped);
}

void* GetCurrentCudaContext() {
  EnsureCudaTablesLoaded();
  CudaDriverFunctions* driver = visionCudaLibraries().driver;
  if (!driver) return nullptr;
  // Stays null when the driver reports no current context, which is then the answer.
  void* context = nullptr;
  driver->cuCtxGetCurrent(&context);
  return context;
}

}  // namespace orxrender
