// Curve parameters from a histogram, and the denoise iteration count.
#include <algorithm>
#include <cmath>

#include "isp/histogram.h"
#include "isp/raw_types.h"
#include "isp/timing.h"
#include "isp/tone_curve.h"
#include "isp/white_balance.h"
#include "llog/llog.h"

namespace rir::isp {

namespace {

// Shared exit for histograms that give no usable curve. AutoCurveParams has zeroed its outputs by
// then, so the caller sees zeros along with kCanceled.
Status blackImage() {
  LLOG(VERBOSE) << "auto curve failed for probably a black image";
  return Status(kCanceled);
}

// Denoise iterations by the real ISO: the first row whose bound the ISO
// does not exceed gives the count; above every bound, the last count.
struct IsoIterations {
  float upTo;
  int32_t iterations;
};
// Bounds must ascend, because the first matching row wins. With this one row, an ISO up to 200
// gives 0 iterations and a higher one gives 1.
constexpr IsoIterations kDenoiseIterations[] = {{200.0f, 0}};
constexpr int32_t kDenoiseIterationsAbove = 1;

}  // namespace

int32_t curve::DenoiseIterationsForIso(float realIso) {
  for (const IsoIterations& row : kDenoiseIterations) {
    // Written as a negated comparison, so a NaN ISO takes the first row.
    if (!(realIso > row.upTo)) return row.iterations;
  }
  return kDenoiseIterationsAbove;
}

// Piecewise linear in q, from 0.1 · factor at the bottom to 2.5 · factor at the top. Each test has
// only a lower bound, so they must stay in descending order. For q = 4 and factor 0.25 the result
// is (0.25 + 2) · 0.25 = 0.5625.
float curve::TargetFromEv(float q, float factor) {
  if (q > 5) return 2.5f * factor;
  if (q > 3) return ((q - 3) * 0.5f * 0.5f + 2) * factor;
  if (q > 0) return (q / 3 * 0.5f + 1.5f) * factor;
  if (q > -3) return ((q + 3) / 5 * 0.5f + 1) * factor;
  if (q > -12) return ((q + 12) / 9 * 0.9f + 0.1f) * factor;
  return 0.1f * factor;
}

// Derives the exposure shift from the histogram's mean, the strength from its clipped upper end
// after that shift, and the contrast from how evenly its eighths are spaced on a log scale.
Status AutoCurveParams(const CurveLut<uint32_t>& hist, float sceneExposure, float range, float share, float& ev,
                       float& strength, float& contrast) {
  ev = strength = contrast = 0;
  // An empty histogram leaves the total at 0 and returns before h[0] is read.
  const int32_t n = hist.empty() ? 0 : hist.count;
  const uint32_t* h = hist.table.get();
  float total = 0, wsum = 0;
  for (int32_t i = 0; i < n; ++i) {
    total += static_cast<float>(h[i]);
    wsum += static_cast<float>(static_cast<double>(i) * h[i]);
  }
  if (!(total > 0)) {
    LLOG(VERBOSE) << "auto curve failed: no samples";
    return Status(kCanceled);
  }
  const float k = range / static_cast<float>(std::max(hist.size, 0));
  const float meanBin = wsum / total;
  // Half the samples in bin 0, or a mean below bin 1, counts as black.
  if (static_cast<float>(h[0]) >= total * 0.5f || meanBin < 1) return blackImage();

  float seg[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  int l = 0;
  const float d = total * 0.125f;
  const int32_t lowEnd = std::min(n, static_cast<int32_t>(meanBin));
  uint64_t sumLow = 0, sumHigh = 0;
  for (int32_t i = 0; i < n; ++i) {
    // Finds the log2 position at which each eighth of the samples is filled, carrying the excess
    // on: with 800 samples, 130 in the first segment close it and pass on 30. After seven carries
    // only about one eighth remains, which can't exceed d, so the last segment closes at half of
    // that.
    if (l < 8) {
      seg[l] += static_cast<float>(h[i]);
      if (seg[l] > d || (l == 7 && seg[7] > total * 0.0625f)) {
        const float e = seg[l];
        seg[l] = static_cast<float>(std::log2(static_cast<double>(i) + 1.0));
        ++l;
        if (l < 8) seg[l] = e - d;
      }
    }
    (i < lowEnd ? sumLow : sumHigh) += h[i];
  }
  // Samples are needed on both sides of the mean: with all of them in bin 40, the low side is
  // empty.
  if (sumLow == 0 || sumHigh == 0) return blackImage();
  const float lambda = std::log(1.0f + static_cast<float>(n));
  // Extrapolates by half the previous gap, so 7 and 8 give 8.5. seg[6] has to be settled first
  // because seg[7] is built from it.
  if (lambda < seg[6]) seg[6] = 1.5f * seg[5] - 0.5f * seg[4];
  if (lambda < seg[7]) seg[7] = 1.5f * seg[6] - 0.5f * seg[5];
  for (int j = 1; j < 8; ++j) {
    if (seg[j] == 0) seg[j] = seg[j - 1];
  }
  // Floor for the divisors below, so equal neighbours don't divide by zero.
  const auto m = [](float x) { return x > 0.5f ? x : 0.5f; };
  const float spread = ((seg[2] - seg[1]) / m(seg[3] - seg[1]) + (seg[3] - seg[2]) / m(seg[3] - seg[2]) +
                        (seg[4] - seg[3]) / m(seg[4] - seg[3]) + (seg[5] - seg[4]) / m(seg[5] - seg[3]) +
                        (seg[6] - seg[5]) / m(seg[6] - seg[3])) /
                       5;
  if (!(spread > 0)) return blackImage();

  // The share is a percentage: 0.02 of a million samples is about 200.
  const auto clip = static_cast<uint64_t>(std::max(total * share / 100.0f, 0.0f));
  int32_t t = n - 1;
  while (t > 0 && h[t] == 0) --t;
  uint64_t acc = 0;
  while (t > n / 10 && acc <= clip) acc += h[t--];
  // The loop has already stepped past the last bin it added, so step back by one; loBin does the
  // same from the other end.
  const int32_t hiBin = t + 1;
  acc = 0;
  int32_t j = 0;
  while (j < n / 10 && acc <= clip) acc += h[j++];
  const int32_t loBin = j - 1;
  const auto hi = static_cast<int32_t>(static_cast<float>(hiBin) * k);
  const auto lo = static_cast<int32_t>(static_cast<float>(loBin) * k);
  const float mean = meanBin * k;

  // The default equals TargetFromEv at q = 0 and factor 0.25: (3 / 5 · 0.5 + 1) · 0.25.
  float q = 0, target = 0.325f;
  if (sceneExposure > 0) {
    q = std::log2((mean - static_cast<float>(lo)) / range / sceneExposure);
    target = curve::TargetFromEv(q, 0.25f);
  }
  if (TimingLogs()) LLOG(INFO) << "avg ev: " << q << " target: " << target;
  // Stops needed to bring the mean to the target share of the range, both measured from lo. With
  // lo = 0, range 10000, mean 1625 and target 0.325, that is log2(3250 / 1625) = 1.
  float e = std::log2((range - static_cast<float>(lo)) * target / (mean - static_cast<float>(lo)));
  // Catches a mean at or below lo, where the logarithm gives infinity or NaN.
  if (!std::isfinite(e)) return blackImage();
  // Grows with how far hi overshoots the range after a gain of 2^e. It uses e before the clamp
  // that is applied to ev.
  const float s = static_cast<float>((static_cast<float>(hi) * std::exp2(e) / range - 1) * 2.3f /
                                     static_cast<double>(std::max(e, 0.0f) + 1));
  strength = std::clamp(s, 0.0f, 1.0f);
  contrast = std::clamp((1 - spread) * 0.8f, 0.0f, 1.0f);
  ev = std::clamp(e, -2.0f, 4.0f);
  return Status(kOk);
}

// Takes ev from AutoCurveParams and picks the count for an ISO of 2^ev · iso · gain: ev 1, ISO 100
// and gain 1.5 make 300, hence 1 iteration. If the histogram or the curve fails, the count is 1
// and the error is still returned; an unsupported array kind leaves it untouched.
Status GetDenoiseIteration(cv::InputArray raw, const DngImageParams& params, float gain, int32_t& iterations,
                           cv::InputArray mask) {
  if (raw.kind() != cv::_InputArray::MAT) {
    LLOG(VERBOSE) << "unsupported type";
    return Status(kUnsupport);
  }
  const cv::Mat in = raw.getMat();
  cv::Mat black;
  RawSubtractBlack(in, black, params);
  if (black.empty()) black = in;
  uint32_t filter = 0;
  GetFilterFromRawType(params.bayerPattern, filter);
  const float g = CfaValue(1, filter, params.blackLevel);
  const auto range = static_cast<uint16_t>(static_cast<int32_t>(params.whiteLevel - g));
  CurveLut<uint32_t> hist;
  const cv::Point offset((FC(0, 1, filter) & 1) ? 1 : 0, 0);
  Status status = MakeHistogram<uint16_t>(black, hist, range, 2.0f, in.rows / 2000 * 2 + 2, mask, offset, 0);
  if (status.code != kOk) {
    iterations = 1;
    return status;
  }
  // A zero in one of the three makes the scene exposure 0, which selects the fixed target in
  // AutoCurveParams and avoids dividing by a zero fNumber.
  const bool known = params.fNumber != 0 && params.iso != 0 && params.exposureTime != 0;
  const float scene = known ? static_cast<float>(params.iso) * params.exposureTime / (params.fNumber * params.fNumber) : 0.0f;
  float ev = 0, strength = 0, contrast = 0;
  status = AutoCurveParams(hist, scene, range, 0.02f, ev, strength, contrast);
  if (status.code != kOk) {
    iterations = 1;
    return status;
  }
  const float realIso = std::exp2(ev) * static_cast<float>(params.iso) * gain;
  iterations = curve::DenoiseIterationsForIso(realIso);
  if (TimingLogs()) LLOG(INFO) << "real iso: " << realIso << " iteration: " << iterations;
  return Status(kOk);
}

}  // namespace rir::isp
