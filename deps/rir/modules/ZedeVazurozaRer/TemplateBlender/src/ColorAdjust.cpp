/*
 * Derives per-lens correction images from the angle between each panorama direction and the x
 * axis, then measures how far two lenses differ in colour along their seam. The setters must run
 * first, since prepare() takes its size, lens type and maps from them and fills the fade, fall-off
 * and strip images. estimateBandGains() then reads one camera image through the strip maps to set
 * gain0 and gain1, and the getters combine or stack the stored results. All of it shares member
 * state without locking.
 */
#include "TemplateBlender/ColorAdjust.h"

#include <algorithm>
#include <cmath>

#include "TemplateBlender/TemplateBlenderImpl.h"
#include "TemplateBlender/template_samplers.h"

namespace cor {

namespace {
constexpr float kTwoPi = 6.2831855f;

// Normalised read of the seam strip: x = (cols − 1)·u wrapped, y = (rows − 1)·v
// clamped.
template <int C>
void sampleByLastIndex(const cv::Mat& m, float u, float v, float* out) {
  bilinearSample<float, C, bilinear::Border::Wrap, bilinear::Border::Clamp,
                 bilinear::Coords::UnitByLastIndex>(m, u, v, out, C);
}

// t is the angle from a lens axis in units of 90°. The ramp is 0 up to 0.5 (45°) and reaches 1 at
// 0.9 (81°); t = 0.7 gives 0.2 · 2.5 = 0.5.
float ramp(float t) { return std::min(1.0f, std::max(0.0f, t - 0.5f) * 2.5f); }
// The quadratic has value 1 and slope 0 at t = 0.8, so it joins the flat part without a step or
// kink.
float falloffGain(float t) { return t <= 0.8f ? 1.0f : 1.0f + 2.0f * (t - 0.8f) * (t - 0.8f); }
}  // namespace

void ColorAdjust::setOffset(std::string text) {
  offset = std::move(text);
  lensType = 0;
  if (lensOffset.SetOffset(offset) == 0) {
    int n = 0;
    lensOffset.GetLensCount(n);
    if (n > 0) lensOffset.GetLensType(lensType, 0);
  }
}

// Each overload clears the other source, because prepare() picks the grid whenever it is not
// empty. Both also replace the size given to setSize().
void ColorAdjust::setDirectionMap(const cv::Mat& directions) {
  directionMap = directions;
  directionGrid = DirectionGrid();
  W = directions.cols;
  H = directions.rows;
}

void ColorAdjust::setDirectionMap(const DirectionGrid& directions) {
  directionMap.release();
  directionGrid = directions;
  W = directions.cols();
  H = directions.rows();
}

void ColorAdjust::setAlphas(const std::vector<cv::Mat>& weights) {
  for (const cv::Mat& w : weights) alphas.push_back(w.clone());
}

void ColorAdjust::setLensMaps(const std::vector<cv::Mat>& maps) {
  for (const cv::Mat& m : maps) lensMaps.push_back(m.clone());
}

void ColorAdjust::prepare() {
  fade.assign(2, cv::Mat());
  for (cv::Mat& f : fade) f = cv::Mat(H, W, CV_32FC3, cv::Scalar::all(1.0));
  angleMap = cv::Mat::zeros(H, W, CV_32F);
  const bool gains = lensType == 27 || lensType == 17;
  if (gains) {
    falloff.assign(2, cv::Mat());
    for (cv::Mat& g : falloff) g = cv::Mat(H, W, CV_32FC3, cv::Scalar::all(1.0));
  }
  DirectionRows directionRows = directionGrid.empty() ? DirectionRows(directionMap)
                                                      : DirectionRows(directionGrid);
  for (int i = 0; i < H; ++i) {
    const float* d = directionRows(i);
    float* a = angleMap.ptr<float>(i);
    cv::Vec3f* f0 = fade[0].ptr<cv::Vec3f>(i);
    cv::Vec3f* f1 = fade[1].ptr<cv::Vec3f>(i);
    for (int j = 0; j < W; ++j) {
      // f is 2 on lens 0's axis (x = 1), 1 on the seam and 0 on lens 1's axis, so 2 − f and f are
      // the angles from lens 0 and lens 1.
      const float f = static_cast<float>(2.0f * std::acos(-d[3 * j]) / M_PI);
      a[j] = f;
      const float w0 = sCurve(ramp(2.0f - f)), w1 = sCurve(ramp(f));
      f0[j] = cv::Vec3f(w0, w0, w0);
      f1[j] = cv::Vec3f(w1, w1, w1);
      if (gains) {
        const float g0 = falloffGain(2.0f - f), g1 = falloffGain(f);
        falloff[0].at<cv::Vec3f>(i, j) = cv::Vec3f(g0, g0, g0);
        falloff[1].at<cv::Vec3f>(i, j) = cv::Vec3f(g1, g1, g1);
      }
    }
  }
  bandWidth = W;
  bandHeight = W / 36;
  bandMaps.assign(2, cv::Mat());
  bandGains.assign(2, cv::Mat());
  for (int k = 0; k < 2; ++k) {
    bandMaps[k] = cv::Mat::zeros(bandHeight, W, CV_32FC2);
    bandGains[k] = cv::Mat::zeros(bandHeight, W, CV_32FC3);
  }
  if (lensMaps.size() < 2) return;
  // Centres the strip on the middle row: for W = 5760 and H = 2880 it has 160 rows, halfDiff is
  // 1360, and theta runs from about 85° to 95°.
  const float halfDiff = static_cast<float>(H - bandHeight) * 0.5f;
  for (int i = 0; i < bandHeight; ++i) {
    const float theta = static_cast<float>((i + halfDiff) * M_PI / (H - 1));
    const float s = std::sin(theta), c = std::cos(theta);
    for (int j = 0; j < W; ++j) {
      const float phi = kTwoPi - static_cast<float>(j) * kTwoPi / static_cast<float>(W);
      // Converts the strip's turned direction to panorama coordinates. On the middle row u is
      // ±0.25 while v sweeps from pole to pole; negative u relies on the sampler's wrap.
      const float u = static_cast<float>(std::atan2(std::sin(phi) * s, -c) * 0.5 / M_PI);
      const float v = static_cast<float>(std::acos(std::cos(phi) * s) / M_PI);
      for (int k = 0; k < 2; ++k) {
        sampleByLastIndex<2>(lensMaps[k], u, v, bandMaps[k].ptr<float>(i) + 2 * j);
        // Without fall-off gains (other lens types) the strip's gains stay 0.
        if (gains) sampleByLastIndex<3>(falloff[k], u, v, bandGains[k].ptr<float>(i) + 3 * j);
      }
    }
  }
}

void ColorAdjust::getCompensationMap(cv::OutputArray out) const {
  if (falloff.size() < 2) {
    out.release();
    return;
  }
  cv::Mat m;
  cv::vconcat(falloff[0], falloff[1], m);
  out.assign(m);
}

void ColorAdjust::estimateBandGains(const cv::Mat& image) {
  if (image.type() != CV_8UC3 || bandMaps.size() < 2 || bandHeight < 1) return;
  cv::Scalar mean[2];
  for (int k = 0; k < 2; ++k) {
    cv::Mat band = cv::Mat::zeros(bandHeight, bandWidth, CV_8UC3);
    remapByMap(image, band, bandMaps[k], 1, 1, 8);
    cv::Mat f;
    band.convertTo(f, CV_32FC3, 1.0 / 255.0);
    mean[k] = cv::mean(f);
  }
  // Means of 0.4 for lens 0 and 0.5 for lens 1 give 1.25, which lifts lens 0 to lens 1's level.
  for (int c = 0; c < 3; ++c) gain0[c] = static_cast<float>(mean[1][c] / mean[0][c]);
  gain1 = cv::Vec3f(1, 1, 1);
}

void ColorAdjust::getFadedGains(std::vector<cv::Mat>& out) const {
  if (out.size() != 2) out.resize(2);
  for (int k = 0; k < 2 && k < static_cast<int>(fade.size()); ++k) {
    const cv::Vec3f g = k == 0 ? gain0 : gain1;
    cv::Mat m = fade[k].clone();
    for (int i = 0; i < m.rows; ++i) {
      cv::Vec3f* p = m.ptr<cv::Vec3f>(i);
      for (int j = 0; j < m.cols; ++j) {
        // Fades from no change to the full gain: weight 0.5 with gain 1.2 gives 1.1.
        for (int c = 0; c < 3; ++c) p[j][c] = p[j][c] * g[c] + (1.0f - p[j][c]);
      }
    }
    out[k] = m;
  }
}

void ColorAdjust::getFadedGainMap(cv::OutputArray out) const {
  std::vector<cv::Mat> g;
  getFadedGains(g);
  // Entries are empty until prepare() has run; out then keeps its content.
  if (g[0].empty() || g[1].empty()) return;
  cv::Mat m;
  cv::vconcat(g[0], g[1], m);
  out.assign(m);
}

}  // namespace cor
