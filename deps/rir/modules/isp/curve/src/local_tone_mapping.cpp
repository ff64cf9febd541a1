/*
 * Renders a picture three times at different exposures, merges the results into one guide and
 * renders once more with it. The histogram yields an exposure and a strength, MakeExposureSet
 * spreads them into three, and each gets its own curve over the whole picture. FuseExposures works
 * out blending weights at reduced size and merges the three renditions with them. The last
 * rendering uses the first exposure's curve and takes the guide as extra input. Each stage reads
 * the result of the one before, so their order is fixed.
 */
#include "isp/local_tone_mapping.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include <opencv2/imgproc.hpp>

#include "isp/bracket_fusion.h"
#include "isp/exposure_weight.h"
#include "isp/fusion_tone_map.h"
#include "isp/multi_scale_box_filter.h"
#include "isp/parallel.h"
#include "isp/raw_types.h"
#include "isp/timing.h"
#include "isp/tone_curve.h"
#include "llog/llog.h"

namespace rir::isp {
namespace {

using Clock = std::chrono::steady_clock;

int64_t millisSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count() / 1000000;
}

float greenBlackLevel(const DngImageParams& params) {
  const uint32_t code = FilterCodeFromRawType(params.bayerPattern);
  for (int k = 0; k < 4; ++k) {
    if (((code >> (2 * k)) & 3u) == 1u) return params.blackLevel[k];
  }
  return 0.0f;
}

}  // namespace

// The given exposure sits in the middle. With ev 2 and strength 0.5 the lower one is 2 - 2 = 0 and
// the upper 2 + max(1, 3 - 1) = 4; their strengths become 0 and, after clamping 15 * 2.3 / 5 =
// 6.9, 1.
ExposureSet MakeExposureSet(float ev, float strength, float contrast) {
  ExposureSet e{};
  e.ev[1] = ev;
  e.strength[1] = strength;
  e.ev[0] = ev - (2.0f * strength + 1.0f);
  e.ev[2] = ev + (ev > 0.0f ? std::max(1.0f, 3.0f - ev / 2.0f) : 3.0f);
  for (int k : {0, 2}) {
    const float s = (std::pow(2.0f, e.ev[k]) - 1.0f) * 2.3f / (std::max(e.ev[k], 0.0f) + 1.0f);
    e.strength[k] = std::clamp(s, 0.0f, 1.0f);
  }
  for (float& c : e.contrast) c = contrast;
  return e;
}

int32_t FusionWorkingWidth(int32_t cols) { return cols / 2 >= 200 ? cols / 2 : 200; }

Status FuseExposures(const std::vector<cv::Mat>& renditions, cv::Mat& fused) {
  const int cols = renditions[0].cols, rows = renditions[0].rows;
  const int w = FusionWorkingWidth(cols);
  // The product is formed in 64 bits because rows * w can exceed int. A picture of 4000 x 3000 is
  // worked on at 2000 x 1500.
  const int h = static_cast<int>(static_cast<int64_t>(rows) * w / cols);
  std::vector<cv::Mat> greys(3), weights(3);
  for (int k = 0; k < 3; ++k) {
    cv::Mat small;
    cv::resize(renditions[k], small, cv::Size(w, h), 0, 0, cv::INTER_AREA);
    WellExposednessWeight(small, weights[k], 127.5f);
    cv::cvtColor(small, greys[k], cv::COLOR_BGR2GRAY);
  }
  // The bias must be added before the weights are blurred and divided by their sum, so that it
  // shifts share between the renditions.
  AddHighlightRolloffBias(greys[1], weights[1]);
  for (cv::Mat& wk : weights) cv::blur(wk, wk, cv::Size(5, 5), cv::Point(-1, -1), cv::BORDER_REFLECT_101);
  {
    float *w0 = weights[0].ptr<float>(), *w1 = weights[1].ptr<float>(), *w2 = weights[2].ptr<float>();
    ParallelFor(static_cast<int64_t>(w) * h, [&](int64_t begin, int64_t end) {
      for (int64_t i = begin; i < end; ++i) {
        // Dividing by the sum makes the three weights of a pixel add up to 1: 0.5, 1 and 0.5
        // become 0.25, 0.5 and 0.25.
        const float s = w0[i] + w1[i] + w2[i];
        w0[i] /= s;
        w1[i] /= s;
        w2[i] /= s;
      }
    });
  }
  cv::Mat F(h, w, CV_32FC1);
  {
    MultiScaleBoxFilter filter;
    filter.method_ = 1;
    filter.Run(greys, weights, F);
  }
  EqualizeToneMap(F);
  MatchRangeToBrackets(F, greys[1], greys[0], 0);
  MatchWeightsToLuminance(greys[0], greys[1], greys[2], F, kFusionScale, kFusionOffset, true, weights[0], weights[1],
                          weights[2]);
  greys.clear();
  FuseBracketsLuminance(renditions[0], renditions[1], renditions[2], weights[0], weights[1], weights[2], kFusionScale,
                        kFusionOffset, fused);
  return Status();
}

Status LocalToneMapping(cv::InputArray src, cv::OutputArray dst, const CurveLut<uint32_t>& histogram,
                        const DngImageParams& params, cv::InputArray gainMap, cv::InputArray /*mask*/) {
  const Clock::time_point start = Clock::now();
  // Too few rows leave the fusion no working height.
  const cv::Size size = src.size();
  // Mirrors the height computed in FuseExposures: one row at width 5000 gives 2500 / 5000, which
  // is 0, while two rows give 1.
  if (size.width > 0 && static_cast<int64_t>(size.height) * FusionWorkingWidth(size.width) / size.width == 0) {
    LLOG(VERBOSE) << "image too low for the fusion";
    return Status(kInvalidParam);
  }
  const float black = greenBlackLevel(params);
  const double rangeValue = static_cast<double>(params.whiteLevel) - static_cast<double>(black);
  const uint16_t R = static_cast<uint16_t>(static_cast<int64_t>(rangeValue));
  // Stays 0 if ISO, exposure time or f-number is missing, which also avoids dividing by zero. ISO
  // 100, 0.04 s and f/2 give 1.
  float X = 0.0f;
  if (params.fNumber != 0.0f && params.iso != 0 && params.exposureTime != 0.0f)
    X = static_cast<float>(static_cast<uint32_t>(params.iso)) * params.exposureTime / (params.fNumber * params.fNumber);

  float ev = 0, strength = 0, contrast = 0;
  Status status = AutoCurveParams(histogram, X, static_cast<float>(R), 0.02f, ev, strength, contrast);
  if (status.code != kOk) return status;
  const ExposureSet set = MakeExposureSet(ev, strength, contrast);
  if (TimingLogs()) LLOG(INFO) << "ev list: " << set.ev[0] << " " << set.ev[1] << " " << set.ev[2];

  CurveLut<uint8_t> gamma;
  MakeGammaCurve(R, gamma);
  const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  CurveLut<float> gain, tone;
  std::vector<cv::Mat> renditions;
  for (int k = 0; k < 3; ++k) {
    // Declared inside the loop: push_back copies only the Mat header, so one Mat reused for all
    // three could leave entries sharing the same pixels.
    cv::Mat rendition(src.size(), CV_8UC3);
    status = MakeCurve(histogram, static_cast<float>(R), gain, tone, set.ev[k], set.strength[k], set.contrast[k]);
    if (status.code != kOk) return status;
    status = UseCurve(src, rendition, identity, gain, tone, gamma, gainMap);
    if (status.code != kOk) return status;
    renditions.push_back(rendition);
  }
  if (TimingLogs()) LLOG(INFO) << "Global Tone Mapping: " << millisSince(start);

  const Clock::time_point local = Clock::now();
  cv::Mat fused;
  FuseExposures(renditions, fused);
  renditions.clear();
  // gain and tone still hold the curves of the last rendition, so those of the first are built
  // again.
  status = MakeCurve(histogram, static_cast<float>(R), gain, tone, set.ev[0], set.strength[0], set.contrast[0]);
  if (status.code != kOk) return status;
  // Into a picture of our own, handed over only on success.
  cv::Mat picture;
  status = UseCurve(src, picture, identity, gain, tone, gamma, gainMap, fused);
  if (status.code != kOk) return status;
  // A Mat takes over the buffer without a pixel copy; other kinds are filled by copyTo.
  if (dst.kind() == cv::_InputArray::MAT) {
    dst.getMatRef() = picture;
  } else {
    picture.copyTo(dst);
  }
  if (TimingLogs()) LLOG(INFO) << "Local Tone Mapping: " << millisSince(local);
  return Status();
}

}  // namespace rir::isp
