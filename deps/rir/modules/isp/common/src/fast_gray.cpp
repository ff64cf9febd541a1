/*
 * Turns 16-bit Bayer mosaics into 8-bit grey by reducing each 2 × 2 cell to one value and sending
 * it through a contrast curve table. FastHalfGray and FastBrightHalfGray share the plain cell mean
 * of cellMeans, the latter adding a gain taken from the picture's own mean. FastGoodGray weights
 * the cell by colour in goodGrayHost, which also serves its UMat and CUDA inputs through host
 * copies. The parallel loops split by output row, so each band writes only its own rows and reads
 * the finished table.
 */
#include "isp/fast_gray.h"

#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

#include "isp/curve.h"
#include "isp/parallel.h"
#include "isp/raw_types.h"
#include "llog/llog.h"

#if COR_WITH_CUDA
#include "cumat/cumat.h"
#include "rir/gpu_availability.h"
#endif

namespace rir::isp {

namespace {

// Expects `out` already allocated at its final size, since the callers check or create it. An odd
// last row or column of `in` belongs to no cell and is not read.
void goodGrayHost(const cv::Mat& in, cv::Mat& out, int32_t rawType, int32_t curveSize,
                  bool fullSize) {
  uint32_t filter = 0;
  GetFilterFromRawType(rawType, filter);  // an unknown type goes on with code 0
  const int h = in.rows / 2, w = in.cols / 2;
  CurveLut<uint8_t> lut;
  MakeContrastCurve(curveSize, lut, true);
  // At half size this header shares the pixels of `out`, so the loop writes the result directly;
  // only the full size needs a buffer of its own.
  cv::Mat half = fullSize ? cv::Mat(h, w, CV_8UC1) : out;
  ParallelFor(h, [&](int64_t begin, int64_t end) {
    for (int y = static_cast<int>(begin); y < end; ++y) {
      const uint16_t* rows[2] = {in.ptr<uint16_t>(2 * y), in.ptr<uint16_t>(2 * y + 1)};
      uint8_t* o = half.ptr<uint8_t>(y);
      for (int x = 0; x < w; ++x) {
        uint32_t sum[4] = {0, 0, 0, 0};
        for (int dy = 0; dy < 2; ++dy) {
          for (int dx = 0; dx < 2; ++dx) {
            sum[FC(2 * y + dy, 2 * x + dx, filter)] += rows[dy][2 * x + dx];
          }
        }
        // The four known filter codes mark both greens as colour 1, so sum[1] holds two samples
        // and the weights add up to 13933 + 2 · 23435 + 4732 = 65535. The largest product sum,
        // 65535 · 65535, therefore still fits in 32 bits. A flat cell of 1000 gives 65535000 >> 16
        // = 999.
        const uint32_t luma = (sum[0] * 13933u + sum[1] * 23435u + sum[2] * 4732u) >> 16;
        o[x] = lut.at(luma);
      }
    }
  });
  // The curve is applied before the enlargement, so the interpolation works on finished 8-bit
  // values.
  if (fullSize) cv::resize(half, out, out.size(), 0, 0, cv::INTER_LINEAR);
}

// Truncated means of the 2 × 2 cells of a CV_16UC1 mosaic, h × w.
cv::Mat cellMeans(const cv::Mat& in) {
  const int h = in.rows / 2, w = in.cols / 2;
  cv::Mat half(h, w, CV_16UC1);
  ParallelFor(h, [&](int64_t begin, int64_t end) {
    for (int y = static_cast<int>(begin); y < end; ++y) {
      const uint16_t* r0 = in.ptr<uint16_t>(2 * y);
      const uint16_t* r1 = in.ptr<uint16_t>(2 * y + 1);
      uint16_t* o = half.ptr<uint16_t>(y);
      for (int x = 0; x < w; ++x) {
        // Four samples add up to at most 262140, so the shifted sum fits 16 bits again; 10, 11,
        // 11, 11 give 43 >> 2 = 10.
        o[x] = static_cast<uint16_t>(
            (uint32_t(r0[2 * x]) + r0[2 * x + 1] + r1[2 * x] + r1[2 * x + 1]) >> 2);
      }
    }
  });
  return half;
}

}  // namespace

// Allocates the destination itself, unlike FastGoodGray, and does so only after every check has
// passed, so a refused call leaves it alone.
Status FastHalfGray(cv::InputArray input, cv::OutputArray output, int32_t curveSize) {
  if (input.kind() != cv::_InputArray::MAT || output.kind() != cv::_InputArray::MAT) {
    return Status(kInvalidParam);
  }
  if (input.type() != CV_16UC1 || input.dims() != 2) {
    LLOG(VERBOSE) << "input.type == CV_16UC1";
    return Status(kInvalidParam);
  }
  if (curveSize < 1) {
    LLOG(VERBOSE) << "curve size " << curveSize << " below 1";
    return Status(kInvalidParam);
  }
  const cv::Mat in = input.getMat();
  CurveLut<uint8_t> lut;
  MakeContrastCurve(curveSize, lut, true);
  const cv::Mat half = cellMeans(in);
  output.create(half.size(), CV_8UC1);
  cv::Mat out = output.getMat();
  ParallelFor(half.rows, [&](int64_t begin, int64_t end) {
    for (int y = static_cast<int>(begin); y < end; ++y) {
      const uint16_t* s = half.ptr<uint16_t>(y);
      uint8_t* o = out.ptr<uint8_t>(y);
      for (int x = 0; x < half.cols; ++x) o[x] = lut.at(s[x]);
    }
  });
  return Status(kOk);
}

// Reports every failure as an empty matrix, so callers must test the result before using it.
cv::Mat FastBrightHalfGray(const cv::Mat& raw, int32_t white, int32_t black) {
  if (raw.type() != CV_16UC1 || raw.dims != 2 || raw.rows < 2 || raw.cols < 2) {
    LLOG(VERBOSE) << "input.type == CV_16UC1";
    return cv::Mat();
  }
  if (white <= black) {
    LLOG(VERBOSE) << "white level " << white << " not above black level " << black;
    return cv::Mat();
  }
  const cv::Mat half = cellMeans(raw);
  // A mean at or below the black level would make the gain below infinite or negative, hence the
  // early return.
  const double d = cv::mean(half)[0] - black;
  if (d <= 0) {
    LLOG(VERBOSE) << "?";
    return cv::Mat();
  }
  const int32_t range = white - black;
  // The gain moves the mean above black to 0.1842 of the range. With white 1023, black 64 and a
  // mean of 164, range is 959, d is 100 and k about 1.766, so a cell of 264 becomes 353.
  const double k = static_cast<double>(static_cast<float>(range) * 0.1842f) / d;
  CurveLut<uint8_t> lut;
  MakeContrastCurve(range, lut, true);
  cv::Mat out(half.size(), CV_8UC1);
  ParallelFor(half.rows, [&](int64_t begin, int64_t end) {
    for (int y = static_cast<int>(begin); y < end; ++y) {
      const uint16_t* s = half.ptr<uint16_t>(y);
      uint8_t* o = out.ptr<uint8_t>(y);
      for (int x = 0; x < half.cols; ++x) {
        // The signed difference keeps cells below black negative until the clamp makes them 0.
        // Clamping while still in double keeps the conversion to an integer in range however large
        // k is.
        const double v = std::trunc(static_cast<double>(int64_t(s[x]) - black) * k);
        o[x] = lut.at(static_cast<int64_t>(std::clamp(v, 0.0, static_cast<double>(range))));
      }
    }
  });
  return out;
}

// Needs a destination already allocated with the right type and size, of the same array kind as
// the input.
Status FastGoodGray(cv::InputArray input, cv::OutputArray output, int32_t rawType,
                    int32_t curveSize, bool fullSize) {
  const auto inKind = input.kind(), outKind = output.kind();
  const bool host = inKind == cv::_InputArray::MAT && outKind == cv::_InputArray::MAT;
  const bool ocl = inKind == cv::_InputArray::UMAT && outKind == cv::_InputArray::UMAT;
  const bool cuda =
      inKind == cv::_InputArray::CUDA_GPU_MAT && outKind == cv::_InputArray::CUDA_GPU_MAT;
  if (!host && !ocl && !cuda) return Status(kInvalidParam);
  if (output.type() != CV_8UC1 || input.type() != CV_16UC1) {
    LLOG(VERBOSE) << "input.type == CV_16UC1 && output.type == CV_8UC1";
    return Status(kInvalidParam);
  }
  const cv::Size in = input.size(), out = output.size();
  // Half size demands exactly doubled sides, so a mosaic with an odd side is refused there, while
  // full size accepts it.
  const bool sizeOk = fullSize ? (out == in && !in.empty())
                               : (out.width * 2 == in.width && out.height * 2 == in.height &&
                                  !out.empty());
  if (!sizeOk) {
    LLOG(VERBOSE) << "Size not matching";
    return Status(kInvalidParam);
  }
  if (cuda) {
#if COR_WITH_CUDA
    // Through the host: the CUDA matrices' memory is read and written with
    // cumat, as OpenCV's own CUDA transfers may be missing from the build.
    if (!rir::IsCudaAvailable()) {
      LLOG(VERBOSE) << "no CUDA device answers";
      return Status(-1);
    }
    const cv::cuda::GpuMat& gin = input.getGpuMat();
    cv::cuda::GpuMat& gout = output.getGpuMatRef();
    const rir::CUMat din(gin);
    rir::CUMat dout(gout);
    cv::Mat src = din.download(), dst(out, CV_8UC1);
    goodGrayHost(src, dst, rawType, curveSize, fullSize);
    dout.upload(dst);
    return Status(kOk);
#else
    LLOG(VERBOSE) << "FastGoodGray: no CUDA path in this build";
    return Status(kNotImplement);
#endif
  }
  if (host) {
    cv::Mat src = input.getMat();
    cv::Mat& dst = output.getMatRef();
    goodGrayHost(src, dst, rawType, curveSize, fullSize);
    return Status(kOk);
  }
  // The destination's type and size were checked above, so the final copy fills the caller's
  // existing UMat.
  cv::Mat src, dst(out, CV_8UC1);
  input.copyTo(src);
  goodGrayHost(src, dst, rawType, curveSize, fullSize);
  dst.copyTo(output);
  return Status(kOk);
}

}  // namespace rir::isp
