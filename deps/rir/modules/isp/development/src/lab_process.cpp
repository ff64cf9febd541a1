/*
 * Cleans and sharpens an 8-bit Lab picture by splitting it into planes, running the enabled steps
 * on them and merging at the end. Lightness is denoised first, chroma next, and only then is
 * lightness sharpened and given local contrast, so those steps do not amplify noise that denoising
 * could have removed. Chroma is denoised in 16 interleaved sub-images, with one path for mode 1
 * and another for all other modes. Each failing step returns before the merge, which is the only
 * write to the caller's image.
 */
#include "isp/lab_process.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "isp/detail.h"
#include "isp/geometry.h"
#include "isp/guided_filter.h"
#include "isp/parallel.h"
#include "llog/llog.h"
#include "rir/dctDenoise.h"

namespace rir::isp {

namespace {

constexpr float kOff = 1e-4f;
constexpr int kPhaseStep = 4;  // polyphase components: every 4th pixel both ways

// Mild and strong DCT results of L blended by a smoothed detail map: flat
// areas keep the strong result, detailed ones the mild one.
Status denoiseLuminance(cv::Mat& l, float strength) {
  dctDenoise denoiser;
  // Must be cloned before the next call overwrites l, since both strengths start from the same
  // input.
  cv::Mat mild = l.clone();
  Status status = denoiser.denoiseGrayscale(l, l, strength);
  if (!status.ok()) return status;
  status = denoiser.denoiseGrayscale(mild, mild, 0.6f * strength);
  if (!status.ok()) return status;

  cv::Mat strong, smooth, detail;
  l.convertTo(strong, CV_32F);
  cv::boxFilter(strong, smooth, -1, cv::Size(3, 3), cv::Point(-1, -1), true, cv::BORDER_REFLECT_101);
  // Distance of each pixel from its 3 × 3 mean, taken from the strongly denoised plane so that
  // leftover noise counts less as detail.
  cv::absdiff(strong, smooth, detail);
  // The filter's status does not stop the step: an unsmoothed map still
  // weighs the two results.
  GuidedFilter(detail, detail, detail, 8, 0.0005, 4, 65535);

  ParallelFor(l.rows, [&](int64_t begin, int64_t end) {
    for (int64_t y = begin; y < end; ++y) {
      float* w = detail.ptr<float>(static_cast<int>(y));
      const uint8_t* m = mild.ptr<uint8_t>(static_cast<int>(y));
      uint8_t* s = l.ptr<uint8_t>(static_cast<int>(y));
      for (int x = 0; x < l.cols; ++x) {
        // At least a tenth of the mild result always remains, and a detail of one level or more
        // takes it entirely. With mild 120, strong 110 and w = 0.5 the pixel becomes 115.
        w[x] = std::clamp(w[x], 0.1f, 1.0f);
        const float v = static_cast<float>(m[x]) * w[x] + static_cast<float>(s[x]) * (1.0f - w[x]);
        s[x] = static_cast<uint8_t>(std::clamp(std::nearbyint(v), 0.0f, 255.0f));
      }
    }
  });
  return Status(kOk);
}

// Each of the 16 polyphase components denoised in place, in order, and
// written back with `threshold`.
Status denoisePhases(dctDenoise& denoiser, cv::Mat& plane, float strength, int threshold) {
  std::vector<cv::Mat> phases;
  // Neighbours inside a component lie 4 pixels apart in the plane, so the denoiser sees coarse
  // colour blotches at a quarter of their size.
  SplitPhases(plane, kPhaseStep, kPhaseStep, phases);
  for (cv::Mat& phase : phases) {
    if (phase.empty()) continue;  // a plane under 4 pixels across has no samples here
    const Status status = denoiser.denoiseGrayscale(phase, phase, strength);
    if (!status.ok()) return status;
  }
  MergePhases(plane, kPhaseStep, kPhaseStep, phases, threshold);
  return Status(kOk);
}

void box(cv::Mat& plane, int size, cv::Mat& out) {
  cv::boxFilter(plane, out, -1, cv::Size(size, size), cv::Point(-1, -1), true, cv::BORDER_REFLECT_101);
}

Status denoiseChromaCleanRaw(const cv::Mat& l, cv::Mat& a, cv::Mat& b, float strength) {
  cv::Mat a9, b9;
  // Box means of the chroma as it came in, taken before the loop overwrites a and b; the blend at
  // the end needs them.
  box(a, 9, a9);
  box(b, 9, b9);
  dctDenoise denoiser;
  for (cv::Mat* plane : {&a, &b}) {
    const Status status = denoisePhases(denoiser, *plane, strength, 1);
    if (!status.ok()) return status;
    // Evens out differences between the 16 components, which were denoised independently of one
    // another.
    box(*plane, 3, *plane);
  }
  lab::BlendChromaAtEdges(l, a, b, a9, b9);
  return Status(kOk);
}

Status denoiseChroma(cv::Mat& a, cv::Mat& b, float strength, bool prefilter) {
  // The caller ties this to a luminance strength above 0, whether or not the lightness itself was
  // denoised.
  if (prefilter) {
    box(a, 9, a);
    box(b, 9, b);
  }
  dctDenoise denoiser;
  for (cv::Mat* plane : {&a, &b}) {
    const Status status = denoisePhases(denoiser, *plane, strength, 0);
    if (!status.ok()) return status;
  }
  return Status(kOk);
}

}  // namespace

namespace lab {

const uint8_t* ChromaEdgeWeights() {
  // Built once on first use; initialisation of a local static is thread-safe, and the table is
  // only read afterwards. Entry 20 is 64, entry 0 is 0 and entry 255 is 128, which replaces the
  // pixel by its box mean.
  static const std::array<uint8_t, 256> table = [] {
    std::array<uint8_t, 256> t{};
    for (int i = 0; i < 256; ++i) {
      const float v = 128.0f / (1.0f + std::exp((20.0f - static_cast<float>(i)) * 0.5f)) + 0.5f;
      t[static_cast<size_t>(i)] = static_cast<uint8_t>(static_cast<int>(v));
    }
    return t;
  }();
  return table.data();
}

void BlendChromaAtEdges(const cv::Mat& luminance, cv::Mat& a, cv::Mat& b, const cv::Mat& a9, const cv::Mat& b9) {
  const int rows = luminance.rows, cols = luminance.cols;
  // The gradient needs two neighbours on each side, so smaller planes have no interior pixel and
  // stay as they are.
  if (rows < 5 || cols < 5) return;
  const uint8_t* weights = ChromaEdgeWeights();
  ParallelFor(rows - 4, [&](int64_t begin, int64_t end) {
    for (int64_t k = begin; k < end; ++k) {
      const int y = static_cast<int>(k) + 2;
      const uint8_t* l0 = luminance.ptr<uint8_t>(y);
      const uint8_t* lu1 = luminance.ptr<uint8_t>(y - 1);
      const uint8_t* ld1 = luminance.ptr<uint8_t>(y + 1);
      const uint8_t* lu2 = luminance.ptr<uint8_t>(y - 2);
      const uint8_t* ld2 = luminance.ptr<uint8_t>(y + 2);
      uint8_t* pa = a.ptr<uint8_t>(y);
      uint8_t* pb = b.ptr<uint8_t>(y);
      const uint8_t* qa = a9.ptr<uint8_t>(y);
      const uint8_t* qb = b9.ptr<uint8_t>(y);
      for (int x = 2; x < cols - 2; ++x) {
        const int d1 = lu1[x] - ld1[x], d2 = lu2[x] - ld2[x];
        const int d3 = l0[x - 2] - l0[x + 2], d4 = l0[x - 1] - l0[x + 1];
        const float g = std::sqrt(static_cast<float>(d1 * d1 + d2 * d2 + d3 * d3 + d4 * d4));
        const int w = weights[std::min(static_cast<int>(g), 255)];
        // Writing in place is possible because each pixel reads only itself, its box mean and the
        // luminance. With a = 140, mean 132 and w = 64 the result is (140 · 64 + 132 · 64) / 128 =
        // 136.
        pa[x] = static_cast<uint8_t>((pa[x] * (128 - w) + qa[x] * w) / 128);
        pb[x] = static_cast<uint8_t>((pb[x] * (128 - w) + qb[x] * w) / 128);
      }
    }
  });
}

}  // namespace lab

Status LabProcess(cv::Mat& image, float luminance, float chroma, float sharpening, float localContrast,
                  int32_t mode) {
  if (image.empty() || image.type() != CV_8UC3 || image.dims != 2 || !image.isContinuous()) {
    LLOG(VERBOSE) << "input should be continuous CV_8UC3";
    return Status(kInvalidParam);
  }
  // The negated comparisons make a NaN strength count as switched off.
  if (!(luminance > 0) && !(chroma > 0) && std::fabs(localContrast) <= kOff) return Status(kOk);

  std::vector<cv::Mat> planes;
  cv::split(image, planes);
  // References into the vector, so whatever the steps do to l, a and b is what the merge picks up.
  cv::Mat& l = planes[0];
  cv::Mat& a = planes[1];
  cv::Mat& b = planes[2];
  Status status;
  if (mode == 0 && luminance > kOff) {
    status = denoiseLuminance(l, luminance);
    if (!status.ok()) return status;
  }
  if (chroma > kOff) {
    // The clean-raw path takes its edges from l, so it has to run before sharpening steepens them.
    status = mode == 1 ? denoiseChromaCleanRaw(l, a, b, chroma) : denoiseChroma(a, b, chroma, luminance > 0);
    if (!status.ok()) return status;
  }
  if (sharpening > kOff) {
    status = Sharpening(l, sharpening, 15.0f);
    if (!status.ok()) return status;
  }
  if (std::fabs(localContrast) > kOff) {
    // Equal gains for both signs: detail brighter and darker than its surroundings is scaled
    // alike.
    status = LocalContrast(l, localContrast, 120, 1.0f, 1.0f);
    if (!status.ok()) return status;
  }
  cv::merge(planes, image);
  return Status(kOk);
}

}  // namespace rir::isp
