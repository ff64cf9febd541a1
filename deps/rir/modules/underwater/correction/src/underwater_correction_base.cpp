/*
 * Holds what the back ends share: the curves, the checks on caller matrices, and the rules for
 * smoothing gains and deriving stretch points. Init has to run first, since it fixes the frame
 * size that CheckParam compares against and marks the stretch history as empty. A back end then
 * fills a histogram per channel and passes it to ComputeStretchPoints with either the stored
 * history or fresh arrays, which decides whether frames influence each other.
 */
#include "rir/underwater_correction_base.h"

#include <algorithm>

#include "llog/llog.h"

namespace rir {

bool IsEmptyImage(const cv::Mat& image) { return !image.data || image.total() == 0 || image.dims == 0; }

UnderwaterCorrectionBase::UnderwaterCorrectionBase() = default;
UnderwaterCorrectionBase::~UnderwaterCorrectionBase() = default;

Status UnderwaterCorrectionBase::Init(int width, int height) {
  isp::MakeInverseSrgbCurve(255, linear_curve_);
  isp::MakeContrastCurve(65535, encode_curve_, false);
  // -1 means "no history yet": ComputeStretchPoints tests lows[0] for it and takes the first
  // frame's points unsmoothed.
  for (int c = 0; c < 3; ++c) low_history_[c] = high_history_[c] = -1.0f;
  width_ = width;
  height_ = height;
  for (int c = 0; c < 3; ++c) histograms_.emplace_back(256, 0);
  return Status(kOk);
}

// Without require_non_empty an empty matrix passes on either side; the SIMD back end relies on
// this for passes that only analyse.
Status UnderwaterCorrectionBase::CheckParam(const cv::Mat& in, const cv::Mat& out, bool require_non_empty) const {
  const bool in_empty = IsEmptyImage(in), out_empty = IsEmptyImage(out);
  if (!in_empty && (in.cols != width_ || in.rows != height_)) {
    LLOG(VERBOSE) << "input image change to size:" << "[" << in.cols << " x " << in.rows << "]";
    return Status(kInvalidParam, "input image size change");
  }
  if (in_empty && require_non_empty) {
    LLOG(VERBOSE) << "input image empty:";
    return Status(kInvalidParam, "input image empty");
  }
  if (!out_empty && (out.cols != width_ || out.rows != height_)) {
    LLOG(VERBOSE) << "out image change to size:" << "[" << out.cols << " x " << out.rows << "]" << " origin:" << width_
                  << "x" << height_;
    return Status(kInvalidParam, "output image size change");
  }
  if (out_empty && require_non_empty) {
    LLOG(VERBOSE) << "output image empty:";
    return Status(kInvalidParam, "output image empty");
  }
  return Status(kOk);
}

Status UnderwaterCorrectionBase::CheckInputType(const cv::Mat& in, bool allow_linear16) const {
  if (allow_linear16 && in.type() == CV_16UC4) return Status(kOk);
  int expected = -1;
  switch (pixel_format_) {
    case kPixelRGB24:
    case kPixelBGR24:
    case kPixelYUV444:
      expected = CV_8UC3;
      break;
    case kPixelBGRA32:
      expected = CV_8UC4;
      break;
    case kPixelYUV420:
    case kPixelGray:
      expected = CV_8UC1;
      break;
    default:
      // Unknown layouts reach the conversion, which refuses them.
      return Status(kOk);
  }
  if (in.type() != expected) {
    LLOG(VERBOSE) << "input type " << in.type() << " does not match pixel format " << pixel_format_;
    return Status(kInvalidParam, "input type does not match pixel format");
  }
  return Status(kOk);
}

// Returns the share the previous gains keep. A jump in the quotient lowers it to 0.3 so that the
// gains follow a scene change quickly: 2.0 to 1.0 counts as a jump (2.0 > 1.5), and so does 1.0 to
// 1.6 (1.056 > 1.0), while 1.0 to 1.2 keeps `weight`.
float UnderwaterCorrectionBase::GainWeight(float previous_quotient, float current_quotient, float weight) {
  const double rp = previous_quotient, rn = current_quotient;
  if (rp > rn * 1.5 || rn * 0.66 > rp) return 0.3f;
  return weight;
}

StretchPoints UnderwaterCorrectionBase::ComputeStretchPoints(const std::vector<std::vector<int32_t>>& hist,
                                                             float low_fraction, float high_fraction, float lows[3],
                                                             float highs[3], float weight) {
  int low[3], high[3];
  for (int c = 0; c < 3; ++c) {
    const std::vector<int32_t>& h = hist[c];
    // Bins 0 and 255 are left out, so clipped pixels move neither point. With nothing in bins
    // 1..254 the points come out as 1 and 255.
    int64_t cum[256] = {0};
    cum[1] = h[1];
    for (int k = 2; k <= 254; ++k) cum[k] = cum[k - 1] + h[k];
    const float total = static_cast<float>(cum[254]);
    const float low_t = total * low_fraction, high_t = total * high_fraction;
    int k = 1;
    while (k < 254 && static_cast<float>(cum[k]) < low_t) ++k;
    low[c] = k;
    // Downwards while above the threshold, never below bin 1: the point
    // lies within 1..255.
    k = 254;
    while (k >= 1 && static_cast<float>(cum[k]) > high_t) --k;
    high[c] = std::max(k + 1, 1);
  }
  const int top = std::max({high[0], high[1], high[2]});
  // No channel's high point may lie below about four fifths of the highest one, which limits how
  // far a weak channel is stretched. The division is on integers: a top of 203 gives 160.
  const int floor4 = (top / 5) * 4;
  for (int c = 0; c < 3; ++c) high[c] = std::max(high[c], floor4);
  if (lows[0] != -1.0f) {
    for (int c = 0; c < 3; ++c) {
      // Written back into the caller's arrays, which is how the history advances.
      lows[c] = weight * lows[c] + (1.0f - weight) * static_cast<float>(low[c]);
      highs[c] = weight * highs[c] + (1.0f - weight) * static_cast<float>(high[c]);
    }
  } else {
    for (int c = 0; c < 3; ++c) {
      lows[c] = static_cast<float>(low[c]);
      highs[c] = static_cast<float>(high[c]);
    }
  }
  StretchPoints p{};
  p.min_low = std::min({lows[0], lows[1], lows[2]});
  const float max_high = std::max({highs[0], highs[1], highs[2]});
  for (int c = 0; c < 3; ++c) {
    p.low[c] = lows[c];
    // Maps each channel's own range onto the common one. With lows 10, 20, 30 and highs 200, 200,
    // 180, the third channel gets 190 / 150, so 30 goes to 10 and 180 to 200. The small term keeps
    // the divisor from being zero when both points coincide.
    p.scale[c] = (max_high - p.min_low) / (highs[c] - lows[c] + 1e-6f);
  }
  p.top = top;
  return p;
}

}  // namespace rir
