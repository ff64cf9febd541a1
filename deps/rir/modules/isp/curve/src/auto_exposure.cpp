// Automatic exposure of a Bayer raw and its gain tables.
#include <algorithm>
#include <vector>

#include "curve_dispatch.h"
#include "isp/histogram.h"
#include "isp/raw_types.h"
#include "isp/tone_curve.h"

namespace rir::isp {

namespace {

// Table p of position p: (v − b) · gain + b + 0.5, truncated, 0..W; values
// at or below the black level kept when `keepBlack`; above W, trunc(W + 0.5).
std::vector<uint16_t> gainTables(const DngImageParams& params, float gain, bool keepBlack) {
  // Four full 16-bit tables end to end, so a pixel value can index its table without a range
  // check.
  std::vector<uint16_t> t(4 * 65536);
  const float white = params.whiteLevel;
  const auto above = static_cast<uint16_t>(std::clamp(white + 0.5f, 0.0f, 65535.0f));
  for (int p = 0; p < 4; ++p) {
    const float b = params.blackLevel[p];
    uint16_t* table = t.data() + p * 65536;
    for (int v = 0; v < 65536; ++v) {
      const float fv = static_cast<float>(v);
      if (keepBlack && fv <= b) {
        table[v] = static_cast<uint16_t>(v);
      } else if (fv <= white) {
        // With b = 64 and gain 2, v = 164 gives 200 + 64.5, stored as 264. Without keepBlack, v =
        // 50 gives 36.5, stored as 36.
        const float o = (fv - b) * gain + b + 0.5f;
        // Negative results become 0 before the cast, since converting an out-of-range float to an
        // integer is undefined.
        table[v] = o < 0.0f ? 0 : static_cast<uint16_t>(std::min(std::min(white, o), 65535.0f));
      } else {
        table[v] = above;
      }
    }
  }
  return t;
}

// dst = table of its position [src], every pixel (a last odd row or column
// by its own position).
void applyTables(const cv::Mat& src, cv::Mat& dst, const std::vector<uint16_t>& t) {
  curve::forEachRow(src.rows, [&](int y) {
    const uint16_t* s = src.ptr<uint16_t>(y);
    uint16_t* d = dst.ptr<uint16_t>(y);
    // Even rows use tables 0 and 1, odd rows 2 and 3, alternating by column.
    const uint16_t* even = t.data() + 2 * (y & 1) * 65536;
    const uint16_t* odd = even + 65536;
    int x = 0;
    for (; x + 1 < src.cols; x += 2) {
      d[x] = even[s[x]];
      d[x + 1] = odd[s[x + 1]];
    }
    if (x < src.cols) d[x] = even[s[x]];
  });
}

// A mismatch is only logged, then the destination is reallocated. If size and type already match,
// create keeps the buffer, which is what allows source and destination to be the same.
void prepareDestination(const cv::Mat& src, cv::Mat& dst) {
  if (!dst.empty() && (dst.type() != src.type() || dst.size() != src.size())) {
    LLOG(WARNING) << "input/output size or type not matching";
  }
  dst.create(src.size(), src.type());
}

}  // namespace

// Finds the level below which all but `share` of the green samples lie and computes the gain that
// lifts it to white. `out` is written only once the histogram has proved usable.
Status curve::RawAutoExposureCPU(const cv::Mat& src, cv::Mat& dst, const DngImageParams& params,
                                 DngImageParams& out, float share) {
  uint32_t counts[4096];
  Status status = RawHistogramG(src, params, counts, 4);
  if (status.code != kOk) return status;
  uint32_t cum[4096];
  uint32_t run = 0;
  // The running sum never falls, so the scan below stops at the first bin that reaches the
  // threshold.
  for (int k = 0; k < 4096; ++k) cum[k] = run += counts[k];
  const uint32_t n = cum[4095];
  if (n == 0) {
    LLOG(VERBOSE) << "no green samples";
    return Status(kCanceled);
  }
  const auto threshold = static_cast<uint32_t>((1.0f - share) * static_cast<float>(n));
  int q = 0;
  while (q < 4095 && cum[q] < threshold) ++q;
  // Each of the 4096 bins spans 16 levels, and this is the upper edge of bin q: q = 515 gives
  // 8256.
  const float level = static_cast<float>(16 * (q + 1));
  uint32_t filter = 0;
  GetFilterFromRawType(params.bayerPattern, filter);
  const float g = CfaValue(1, filter, params.blackLevel);
  // White 16000, g 512 and level 8256 give 15488 / 7744 = 2.
  const float gain = (params.whiteLevel - g) / (level - g);
  const cv::Mat in = src;  // keeps the source's buffer alive when dst is recreated
  prepareDestination(in, dst);
  out = params;
  // The negated test also sends NaN and negative gains here: the image is passed on unchanged and
  // `out` keeps the original ISO.
  if (!(static_cast<double>(gain) >= 1.001)) {
    // When both share one buffer there is nothing to copy.
    if (dst.data != in.data) in.copyTo(dst);
    return Status(kOk);
  }
  // The ISO is scaled by the same gain, so the parameters describe the brightened image.
  out.iso = static_cast<int32_t>(static_cast<float>(static_cast<uint32_t>(params.iso)) * gain);
  applyTables(in, dst, gainTables(params, gain, true));
  return Status(kOk);
}

Status RawAutoExposure(cv::InputArray src, cv::OutputArray dst, const DngImageParams& params, DngImageParams& out,
                       float share) {
  return curve::dispatchHost(src, dst, [&](const cv::Mat& in, cv::Mat& o) {
    return curve::RawAutoExposureCPU(in, o, params, out, share);
  });
}

// Unlike the automatic path, this scales values at or below the black level too, takes the gain as
// given and reports no changed parameters.
Status RawApplyGain(cv::InputArray src, cv::OutputArray dst, const DngImageParams& params, float gain) {
  if (src.kind() != cv::_InputArray::MAT || dst.kind() != cv::_InputArray::MAT) return Status(kUnsupport);
  // This header holds its own reference, so the source pixels survive if dst is the same matrix
  // and gets reallocated.
  const cv::Mat in = src.getMat();
  if (in.empty() || in.type() != CV_16UC1) {
    LLOG(VERBOSE) << "input is empty or not CV_16UC1";
    return Status(kInvalidParam);
  }
  cv::Mat& o = dst.getMatRef();
  prepareDestination(in, o);
  applyTables(in, o, gainTables(params, gain, false));
  return Status(kOk);
}

}  // namespace rir::isp
