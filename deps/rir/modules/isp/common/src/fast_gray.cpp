#include "isp/fast_gray.h"

#include <opencv2/imgproc.hpp>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "isp/curve.h"
#include "isp/raw_types.h"
#include "llog/llog.h"

namespace rir::isp {

namespace {

void goodGrayHost(const cv::Mat& in, cv::Mat& out, int32_t rawType, int32_t curveSize,
                  bool fullSize) {
  uint32_t filter = 0;
  GetFilterFromRawType(rawType, filter);  // an unknown type goes on with code 0
  const int h = in.rows / 2, w = in.cols / 2;
  CurveLut<uint8_t> lut;
  MakeContrastCurve(curveSize, lut, true);
  cv::Mat half = fullSize ? cv::Mat(h, w, CV_8UC1) : out;
  tbb::parallel_for(tbb::blocked_range<int>(0, h), [&](const tbb::blocked_range<int>& r) {
    for (int y = r.begin(); y < r.end(); ++y) {
      const uint16_t* rows[2] = {in.ptr<uint16_t>(2 * y), in.ptr<uint16_t>(2 * y + 1)};
      uint8_t* o = half.ptr<uint8_t>(y);
      for (int x = 0; x < w; ++x) {
        uint32_t sum[4] = {0, 0, 0, 0};
        for (int dy = 0; dy < 2; ++dy) {
          for (int dx = 0; dx < 2; ++dx) {
            sum[FC(2 * y + dy, 2 * x + dx, filter)] += rows[dy][2 * x + dx];
          }
        }
        const uint32_t luma = (sum[0] * 13933u + sum[1] * 23435u + sum[2] * 4732u) >> 16;
        o[x] = lut.at(luma);
      }
    }
  });
  if (fullSize) cv::resize(half, out, out.size(), 0, 0, cv::INTER_LINEAR);
}

}  // namespace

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
  const bool sizeOk = fullSize ? (out == in && !in.empty())
                               : (out.width * 2 == in.width && out.height * 2 == in.height &&
                                  !out.empty());
  if (!sizeOk) {
    LLOG(VERBOSE) << "Size not matching";
    return Status(kInvalidParam);
  }
  if (cuda) {
    LLOG(VERBOSE) << "FastGoodGray: no CUDA path in this build";
    return Status(kNotImplement);
  }
  if (host) {
    cv::Mat src = input.getMat();
    cv::Mat& dst = output.getMatRef();
    goodGrayHost(src, dst, rawType, curveSize, fullSize);
    return Status(kOk);
  }
  cv::Mat src, dst(out, CV_8UC1);
  input.copyTo(src);
  goodGrayHost(src, dst, rawType, curveSize, fullSize);
  dst.copyTo(output);
  return Status(kOk);
}

}  // namespace rir::isp
