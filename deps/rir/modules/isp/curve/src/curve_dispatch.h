// The array-kind dispatch of the raw curve steps: a host matrix goes to the
// CPU worker, a UMat through a host copy (the destination written only on
// success), a GpuMat gives −3 and anything else −3 with a log line.
#pragma once

#include <algorithm>

#include <opencv2/core.hpp>

#include "isp/parallel.h"
#include "llog/llog.h"
#include "rir/status.h"

namespace rir::isp::curve {

template <class Cpu>
Status dispatchHost(cv::InputArray src, cv::OutputArray dst, const Cpu& cpu) {
  switch (src.kind()) {
    case cv::_InputArray::MAT: {
      if (dst.kind() != cv::_InputArray::MAT) {
        LLOG(VERBOSE) << "unsupported data type.";
        return Status(kUnsupport);
      }
      const cv::Mat in = src.getMat();
      cv::Mat& out = dst.getMatRef();
      return cpu(in, out);
    }
    case cv::_InputArray::UMAT: {
      cv::Mat in;
      src.copyTo(in);
      cv::Mat out(in.size(), in.type());
      Status status = cpu(in, out);
      if (status.code != kOk) return status;
      out.copyTo(dst);
      return Status(kOk);
    }
    case cv::_InputArray::CUDA_GPU_MAT:
      return Status(kUnsupport);
    default:
      LLOG(VERBOSE) << "unsupported data type.";
      return Status(kUnsupport);
  }
}

// fn(y) for every row in parallel.
template <class Fn>
void forEachRow(int rows, const Fn& fn) {
  ParallelFor(rows, [&](int64_t begin, int64_t end) {
    for (int64_t y = begin; y != end; ++y) fn(static_cast<int>(y));
  });
}

// Bilinear position along one axis of a map of n entries (no half-pixel
// shift): first index, second index, weight of the first.
struct Axis {
  int i0, i1;
  float w;
};
inline Axis axisAt(float f, int n) {
  int i0 = static_cast<int>(f);
  i0 = std::min(std::max(i0, 0), n - 1);
  return {i0, std::min(n - 1, i0 + 1), 1.0f - (f - static_cast<float>(i0))};
}
// pos / (extent − 1) · (n − 1), 0 for an extent of one.
inline float stretch(float pos, int extent, int n) {
  return extent > 1 ? pos / static_cast<float>(extent - 1) * static_cast<float>(n - 1) : 0.0f;
}
inline float bilinear(const cv::Mat& m, const Axis& ay, const Axis& ax) {
  const float* r0 = m.ptr<float>(ay.i0);
  const float* r1 = m.ptr<float>(ay.i1);
  const float a = ay.w, b = ax.w;
  return a * b * r0[ax.i0] + a * (1 - b) * r0[ax.i1] + (1 - a) * b * r1[ax.i0] + (1 - a) * (1 - b) * r1[ax.i1];
}

}  // namespace rir::isp::curve
