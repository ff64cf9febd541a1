// Manual white balance of raws and of 16-bit BGR images.
#include <algorithm>
#include <vector>

#include "isp/curve.h"
#include "isp/raw_types.h"
#include "isp/white_balance.h"
#include "isp/white_balance_rules.h"
#include "llog/llog.h"
#include "wb_common.h"

namespace rir::isp {

namespace {

using RawWorker = Status (*)(const cv::Mat&, cv::OutputArray, int32_t, const float*, float, const float*);

// The kinds of array of the raw mappings: host, UMat through a host copy
// (the caller's output allocated at the input's size and type), the rest −3.
Status dispatchRaw(RawWorker worker, cv::InputArray input, cv::OutputArray output, int32_t rawType,
                   const float black[4], float white, const float neutral[3]) {
  // Both directions share this dispatch; the worker passed in decides which mapping runs.
  switch (input.kind()) {
    case cv::_InputArray::MAT:
      return worker(input.getMat(), output, rawType, black, white, neutral);
    case cv::_InputArray::UMAT: {
      cv::Mat in;
      input.copyTo(in);
      // Allocated up front because the inverse worker refuses an output that does not already
      // match the input.
      cv::Mat out(in.size(), in.type());
      Status status = worker(in, out, rawType, black, white, neutral);
      // A failed worker returns before the copy, so the caller's UMat is left as it was.
      if (!status.ok()) return status;
      out.copyTo(output);
      return Status(kOk);
    }
    default:
      LLOG(VERBOSE) << "unsupported data type.";
      return Status(kUnsupport);
  }
}

// Positions' tables of a raw mapping: scale(black[k], ratio[colour(k)], W).
template <class Scale>
void positionScales(int32_t rawType, const float black[4], float white, const float neutral[3], const Scale& scale,
                    float out[4]) {
  uint32_t filter = 0;
  GetFilterFromRawType(rawType, filter);  // an unknown type reads as red everywhere
  // One scale per position, not per colour, since the two greens may have different black levels
  // although they share the ratio 1.
  for (int k = 0; k < 4; ++k) {
    out[k] = scale(black[k], rules::neutralRatio(wb::colourAt(filter, k), neutral[0], neutral[1], neutral[2]), white);
  }
}

COR_WB_ROW_LOOP void forwardRow(const uint16_t* s, uint16_t* d, const float* black, const float* scale, float white,
                                int n) {
  // Black and scale come as full rows, one value per site, so the loop needs no parity test; white
  // is the same for the whole row.
  for (int x = 0; x < n; ++x) d[x] = rules::forwardPixel(s[x], black[x], scale[x], white);
}
COR_WB_ROW_LOOP void inverseRow(const uint16_t* s, uint16_t* d, const float* black, const float* scale, float white,
                                int n) {
  for (int x = 0; x < n; ++x) d[x] = rules::inversePixel(s[x], black[x], scale[x], white);
}
using RowLoop = void (*)(const uint16_t*, uint16_t*, const float*, const float*, float, int);

// A row loop over every row, with the position tables laid out along a row
// of each parity (contiguous, so the loop vectorises).
void rawLoop(const cv::Mat& in, cv::Mat& out, const float black[4], const float scale[4], float white, RowLoop row) {
  const int cols = in.cols;
  // Black for even rows, scale for even rows, then the same two for odd rows, each cols long.
  // Built once and only read by the row workers.
  std::vector<float> table(4 * static_cast<size_t>(cols));
  for (int parity = 0; parity < 2; ++parity) {
    for (int x = 0; x < cols; ++x) {
      const int k = 2 * parity + (x & 1);
      table[(2 * parity) * cols + x] = black[k];
      table[(2 * parity + 1) * cols + x] = scale[k];
    }
  }
  wb::forEachRowPair(in.rows, [&](int y) {
    // Selects the black run of the row's parity; b + cols is the scale run behind it.
    const float* b = table.data() + (2 * (y & 1)) * cols;
    row(in.ptr<uint16_t>(y), out.ptr<uint16_t>(y), b, b + cols, white, cols);
  });
}

}  // namespace

// black is indexed by position in the 2 × 2 block and neutral by colour, red first. Only the
// ratios of neutral to its green matter, so its overall size has no effect.
Status RawWhiteBalancing(cv::InputArray input, cv::OutputArray output, int32_t rawType, const float black[4],
                         float white, const float neutral[3]) {
  return dispatchRaw(internal::RawWhiteBalancingCPU, input, output, rawType, black, white, neutral);
}
Status RawWhiteBalancing(cv::InputArray input, cv::OutputArray output, const DngImageParams& p) {
  return RawWhiteBalancing(input, output, p.bayerPattern, p.blackLevel, p.whiteLevel, p.cameraNeutral);
}
// Takes the same parameters as the forward mapping, but a host output must already be allocated at
// the input's size.
Status InvRawWhiteBalancing(cv::InputArray input, cv::OutputArray output, int32_t rawType, const float black[4],
                            float white, const float neutral[3]) {
  return dispatchRaw(internal::InvRawWhiteBalancingCPU, input, output, rawType, black, white, neutral);
}
Status InvRawWhiteBalancing(cv::InputArray input, cv::OutputArray output, const DngImageParams& p) {
  return InvRawWhiteBalancing(input, output, p.bayerPattern, p.blackLevel, p.whiteLevel, p.cameraNeutral);
}

// Takes host arrays only; there is no copy through the host for a UMat as in the raw mappings.
Status BgrWhiteBalancing(cv::InputArray input, cv::OutputArray output, int32_t rawType, const float black[4],
                         float white, const float neutral[3]) {
  if (input.kind() != cv::_InputArray::MAT) {
    LLOG(VERBOSE) << "unsupported data type.";
    return Status(kUnsupport);
  }
  return internal::BgrWhiteBalancingCPU(input.getMat(), output, rawType, black, white, neutral);
}
Status BgrWhiteBalancing(cv::InputArray input, cv::OutputArray output, const DngImageParams& p) {
  return BgrWhiteBalancing(input, output, p.bayerPattern, p.blackLevel, p.whiteLevel, p.cameraNeutral);
}

#if COR_WITH_CUDA
// Both directions use one CUDA entry point; the flag before the stream selects forward (false) or
// inverse (true).
Status RawWhiteBalancing(const rir::CUMat& input, rir::CUMat& output, int32_t rawType, const float black[4],
                         float white, const float neutral[3], cudaStream_t stream) {
  return internal::RawWhiteBalancingCUDA(input, output, rawType, black, white, neutral, false, stream);
}
Status InvRawWhiteBalancing(const rir::CUMat& input, rir::CUMat& output, int32_t rawType, const float black[4],
                            float white, const float neutral[3], cudaStream_t stream) {
  return internal::RawWhiteBalancingCUDA(input, output, rawType, black, white, neutral, true, stream);
}
#endif

namespace internal {

Status RawWhiteBalancingCPU(const cv::Mat& in, cv::OutputArray output, int32_t rawType, const float black[4],
                            float white, const float neutral[3]) {
  // Only an empty output is allocated. One that already has a size or type must match the input,
  // and is refused otherwise rather than replaced.
  if (output.empty()) output.create(in.size(), in.type());
  if (in.type() != CV_16UC1 || output.type() != CV_16UC1 || output.size() != in.size()) {
    LLOG(VERBOSE) << "input output data type not matched. ";
    return Status(kInvalidParam);
  }
  float scale[4];
  // The forward scale uses the white level rounded down to a multiple of 16: for white 1023, black
  // 64 and ratio 0.5 it is (1008 − 64) · 0.5 / 1023 = 0.461.
  positionScales(rawType, black, white, neutral, rules::forwardScale, scale);
  cv::Mat out = output.getMat();
  rawLoop(in, out, black, scale, white, forwardRow);
  return Status(kOk);
}

Status InvRawWhiteBalancingCPU(const cv::Mat& in, cv::OutputArray output, int32_t rawType, const float black[4],
                               float white, const float neutral[3]) {
  if (in.type() != CV_16UC1) {
    LLOG(VERBOSE) << "input output data type not matched. ";
    return Status(kInvalidParam);
  }
  // Nothing is allocated here: the output must be a host Mat of the right type and size already,
  // and a mismatch gives kUninited, not the kInvalidParam of the forward mapping.
  if (output.kind() != cv::_InputArray::MAT || output.type() != CV_16UC1 || output.size() != in.size()) {
    LLOG(VERBOSE) << "output must be CV_16UC1 of the input's size.";
    return Status(kUninited);
  }
  float scale[4];
  // The inverse scale uses the unrounded white: for white 1023, black 64 and ratio 0.5 it is 959 ·
  // 0.5 / 1023 = 0.469, slightly more than the forward 0.461. A round trip is therefore exact only
  // up to this difference and the rounding.
  positionScales(rawType, black, white, neutral, rules::inverseScale, scale);
  cv::Mat out = output.getMat();
  rawLoop(in, out, black, scale, white, inverseRow);
  return Status(kOk);
}

Status BgrWhiteBalancingCPU(const cv::Mat& in, cv::OutputArray output, int32_t rawType, const float black[4],
                            float white, const float neutral[3]) {
  if (output.empty()) output.create(in.size(), in.type());
  if (in.type() != CV_16UC3 || output.type() != CV_16UC3 || output.size() != in.size()) {
    LLOG(VERBOSE) << "input output data type not matched. ";
    return Status(kInvalidParam);
  }
  uint32_t filter = 0;
  GetFilterFromRawType(rawType, filter);
  // Per channel (blue, green, red): the black level of its colour's first
  // position and its scale.
  int32_t blackC[3];
  float scaleC[3];
  for (int ch = 0; ch < 3; ++ch) {
    // Channels run blue, green, red and colours red, green, blue, so 2 - ch converts between them.
    const int colour = 2 - ch;
    // A BGR pixel has no position in a 2 × 2 block, so one black level per colour has to serve; it
    // is truncated and saturated to 16 bits before use.
    blackC[ch] = rules::sat16(static_cast<int64_t>(CfaValue(colour, filter, black)));
    // Uses white as given, not rounded to 16. With black 64, white 1023 and ratio 0.5 the scale is
    // 0.469, and a sample of 543 becomes 479 / 0.469 + 0.5, stored as 1022.
    scaleC[ch] = rules::neutralRatio(colour, neutral[0], neutral[1], neutral[2]) *
                 (white - static_cast<float>(blackC[ch])) / white;
  }
  const float top = std::min(white, 65535.0f);
  cv::Mat out = output.getMat();
  wb::forEachRow(in.rows, [&](int y) {
    const uint16_t* s = in.ptr<uint16_t>(y);
    uint16_t* d = out.ptr<uint16_t>(y);
    for (int i = 0; i < 3 * in.cols; i += 3) {
      for (int ch = 0; ch < 3; ++ch) {
        // The difference is taken as a signed integer, so a sample below black turns negative and
        // is clamped to 0 instead of wrapping.
        const float v = static_cast<float>(int32_t(s[i + ch]) - blackC[ch]) / scaleC[ch] + 0.5f;
        d[i + ch] = rules::sat16(rules::truncClamp(v, 0.0f, top));
      }
    }
  });
  return Status(kOk);
}

Status WhiteBalancing16U(cv::InputArray input, cv::OutputArray output, int32_t maximum, const float gains[3]) {
  switch (input.kind()) {
    case cv::_InputArray::MAT: {
      // Must come before getMatRef, which needs the output to wrap a real Mat.
      if (output.kind() != cv::_InputArray::MAT) {
        LLOG(VERBOSE) << "input output data type != CV_16UC3. ";
        return Status(kInvalidParam);
      }
      // Passes on the caller's own Mat, so the worker can check its type and size; the output has
      // to be allocated beforehand.
      cv::Mat& out = output.getMatRef();
      return WhiteBalancing16UCPU(input.getMat(), out, maximum, gains);
    }
    case cv::_InputArray::UMAT:
    case cv::_InputArray::CUDA_GPU_MAT:
      return Status(kUnsupport);
    default:
      LLOG(VERBOSE) << "unsupported data type.";
      return Status(kUnsupport);
  }
}

Status WhiteBalancing16UCPU(const cv::Mat& in, cv::Mat& out, int32_t maximum, const float gains[3]) {
  if (in.type() != CV_16UC3 || out.type() != CV_16UC3) {
    LLOG(VERBOSE) << "input output data type != CV_16UC3. ";
    return Status(kInvalidParam);
  }
  if (in.size() != out.size()) {
    LLOG(VERBOSE) << "input output data size not match. ";
    return Status(kUninited);
  }
  // Only the low 16 bits of maximum are kept, so it has to lie in 0..65535 to act as the cap.
  const float top = static_cast<float>(static_cast<uint16_t>(maximum));
  // The gains are divisors: 0.5 doubles a channel. Green is divided by its own gain too, since
  // nothing here is normalised to green and no black level is removed.
  const float g[3] = {gains[2], gains[1], gains[0]};  // blue, green, red
  wb::forEachRow(in.rows, [&](int y) {
    const uint16_t* s = in.ptr<uint16_t>(y);
    uint16_t* d = out.ptr<uint16_t>(y);
    for (int i = 0; i < 3 * in.cols; i += 3) {
      for (int ch = 0; ch < 3; ++ch) {
        // The half rounds to nearest, whereas BgrAutoWBApply truncates: 1000 / 0.6 = 1666.67
        // stores 1667 here and 1666 there.
        d[i + ch] = rules::sat16(rules::truncClamp(static_cast<float>(s[i + ch]) / g[ch] + 0.5f, 0.0f, top));
      }
    }
  });
  return Status(kOk);
}

}  // namespace internal

}  // namespace rir::isp
