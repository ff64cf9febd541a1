// Raw bursts made in the tests: a 16-bit linear BGR scene (smooth gradients,
// a flat patch, sharp-edged texture), mosaiced here by hand for each CFA
// pattern, with a filled parameter record; and one-lens offset texts from
// the synthetic camera with the lens type changed.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "LensOffset/OffsetConversions.h"
#include "rir/dng_image_params.h"
#include "synthcam/synth_camera.h"

namespace rawburst {

constexpr float kBlack = 256.0f;
constexpr float kWhite = 4095.0f;
// Where the flat patch of every scene lies (in scene pixels from the
// window's top-left corner).
const cv::Rect kFlat(16, 16, 64, 64);

// Colour (0 red, 1 green, 2 blue) at (row & 1, column & 1) of raw types 0
// GRBG, 1 RGGB, 2 BGGR, 3 GBRG.
inline int CfaColour(int rawType, int row, int col) {
  static const int kCells[4][2][2] = {{{1, 0}, {2, 1}}, {{0, 1}, {1, 2}}, {{2, 1}, {1, 0}}, {{1, 2}, {0, 1}}};
  return kCells[rawType][row & 1][col & 1];
}

// A W x H linear BGR scene in raw units (CV_16UC3, black level included):
// a tinted diagonal gradient, the flat patch at kFlat, bars and discs with
// sharp edges for alignment. `margin` extra pixels on every side let crops
// shift by whole cells.
inline cv::Mat MakeScene(cv::Size size, uint32_t seed = 7, int margin = 0) {
  const int W = size.width + 2 * margin, H = size.height + 2 * margin;
  cv::Mat scene(H, W, CV_32FC3);
  const float range = kWhite - kBlack;
  for (int y = 0; y < H; ++y) {
    for (int x = 0; x < W; ++x) {
      const float t = 0.08f + 0.45f * (static_cast<float>(x) / W) + 0.2f * (static_cast<float>(y) / H);
      scene.at<cv::Vec3f>(y, x) = cv::Vec3f(t * 0.8f, t, t * 0.9f) * range;
    }
  }
  cv::RNG rng(seed);
  for (int k = 0; k < W * H / 400; ++k) {
    const cv::Point c(rng.uniform(0, W), rng.uniform(0, H));
    const float v = rng.uniform(0.05f, 0.85f) * range;
    const cv::Scalar colour(v * rng.uniform(0.6f, 1.0f), v, v * rng.uniform(0.6f, 1.0f));
    if (k % 2) {
      cv::circle(scene, c, rng.uniform(3, 14), colour, cv::FILLED, cv::LINE_8);
    } else {
      cv::rectangle(scene, cv::Rect(c.x, c.y, rng.uniform(2, 18), rng.uniform(2, 18)), colour, cv::FILLED);
    }
  }
  cv::GaussianBlur(scene, scene, cv::Size(0, 0), 0.8);
  const cv::Rect flat(kFlat.x + margin, kFlat.y + margin, kFlat.width, kFlat.height);
  scene(flat).setTo(cv::Scalar(0.3 * range, 0.35 * range, 0.32 * range));
  scene += cv::Scalar::all(kBlack);
  cv::Mat out;
  scene.convertTo(out, CV_16UC3);
  return out;
}

// Every site takes the scene channel of its own colour (BGR channel 2 - c).
inline cv::Mat Mosaic(const cv::Mat& scene, int rawType) {
  cv::Mat raw(scene.size(), CV_16UC1);
  for (int y = 0; y < scene.rows; ++y) {
    for (int x = 0; x < scene.cols; ++x) {
      raw.at<uint16_t>(y, x) = scene.at<cv::Vec3w>(y, x)[2 - CfaColour(rawType, y, x)];
    }
  }
  return raw;
}

// Gaussian noise of `sigma` raw units, clipped to 0..white.
inline cv::Mat Noisy(const cv::Mat& raw, double sigma, uint64_t seed) {
  cv::Mat f, n(raw.size(), CV_32F);
  raw.convertTo(f, CV_32F);
  cv::RNG rng(seed);
  rng.fill(n, cv::RNG::NORMAL, 0.0, sigma);
  f += n;
  cv::Mat out;
  f = cv::min(cv::max(f, 0.0), kWhite);
  f.convertTo(out, CV_16U);
  return out;
}

inline rir::DngImageParams Record(int rawType) {
  rir::DngImageParams p;
  p.bayerPattern = rawType;
  for (float& b : p.blackLevel) b = kBlack;
  p.whiteLevel = kWhite;
  p.iso = 400;
  p.exposureTime = 0.05f;
  p.fNumber = 2.0f;
  p.cameraNeutral[0] = 0.8f;
  p.cameraNeutral[1] = 1.0f;
  p.cameraNeutral[2] = 0.9f;
  p.orientation = 0;
  return p;
}

// The offset text with the lens-type byte of its last token replaced.
inline std::string WithLensType(const std::string& text, int lensType) {
  const size_t at = text.rfind('_');
  const int code = std::stoi(text.substr(at + 1));
  return text.substr(0, at + 1) + std::to_string((code & ~0xFF) | lensType);
}

// Lens 0 of the synthetic camera (a 1920 x 1920 lens image, circle radius
// 960 at its centre) as a one-lens text scaled to `side` x `side`, with lens
// type `lensType`.
inline std::string OneLensOffset(int lensType, int side = 1920) {
  std::string one, scaled;
  cor::ExtractLensOffset(synthcam::kDefaultOffset, one, 0);
  cor::ScaleOffsetToSize(one, scaled, 1920, 1920, 1920, 1920, side, side, 0.0f, 0.0f);
  return WithLensType(scaled, lensType);
}

inline std::string TwoLensOffset(int lensType) { return WithLensType(synthcam::kDefaultOffset, lensType); }

// PSNR of two CV_16UC3 images over `roi` at peak `peak`.
inline double Psnr(const cv::Mat& a, const cv::Mat& b, const cv::Rect& roi, double peak = kWhite) {
  cv::Mat fa, fb;
  a(roi).convertTo(fa, CV_64F);
  b(roi).convertTo(fb, CV_64F);
  cv::Mat d = cv::Mat(fa - fb).reshape(1);
  const double mse = cv::mean(d.mul(d))[0];
  return 10.0 * std::log10(peak * peak / std::max(mse, 1e-12));
}

}  // namespace rawburst
