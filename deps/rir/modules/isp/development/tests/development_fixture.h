// The tests' own raw scene: a 16-bit linear BGR picture (a neutral grey
// ramp, six saturated patches, a grey patch and a window beyond the white
// level on a grey background), mosaiced for a CFA pattern with a black level
// per 2 × 2 position added and the camera's per-channel response (the
// neutral values) divided in, with its DngImageParams filled to match.
#pragma once

#include <algorithm>
#include <cstdint>

#include <opencv2/core.hpp>

#include "rir/dng_image_params.h"

namespace rir::isp::testing_dev {

inline constexpr int kRows = 192;
inline constexpr int kCols = 256;
inline constexpr float kWhite = 16383.0f;
inline constexpr float kBlack[4] = {600.0f, 604.0f, 596.0f, 608.0f};
// The camera's response to neutral grey (red, green, blue).
inline constexpr float kNeutral[3] = {0.5f, 1.0f, 0.7f};

// Regions of the scene (row, column boxes).
inline const cv::Rect kRamp(16, 16, 224, 40);          // left (dark) to right (bright)
inline const cv::Rect kGreyPatch(96, 136, 64, 40);
inline const cv::Rect kClipWindow(28, 144, 24, 24);
inline cv::Rect Patch(int i) { return cv::Rect(16 + 40 * i, 72, 32, 48); }  // i = 0..5

// Scene levels (16-bit, linear, blue-green-red) per unit of the fractions
// below: about the range of every pattern's record.
inline constexpr float kSceneLevels = 15700.0f;

// The scene as fractions of kSceneLevels.
inline cv::Mat SceneFractions(float scale) {
  const cv::Vec3f background(0.08f, 0.08f, 0.08f);
  cv::Mat scene(kRows, kCols, CV_32FC3, cv::Scalar(background[0], background[1], background[2]));
  for (int x = kRamp.x; x < kRamp.x + kRamp.width; ++x) {
    const float v = 0.002f + 0.498f * static_cast<float>(x - kRamp.x) / static_cast<float>(kRamp.width - 1);
    scene(cv::Rect(x, kRamp.y, 1, kRamp.height)).setTo(cv::Scalar(v, v, v));
  }
  // red, green, blue, cyan, magenta, yellow (BGR order)
  const cv::Scalar patches[6] = {{0.02, 0.02, 0.3}, {0.02, 0.3, 0.02}, {0.3, 0.02, 0.02},
                                 {0.3, 0.3, 0.02},  {0.3, 0.02, 0.3},  {0.02, 0.3, 0.3}};
  for (int i = 0; i < 6; ++i) scene(Patch(i)).setTo(patches[i]);
  scene(kGreyPatch).setTo(cv::Scalar(0.15, 0.15, 0.15));
  scene(kClipWindow).setTo(cv::Scalar(20.0, 20.0, 20.0));  // clipped at every scale tried
  return scene * scale;
}

// The 16-bit linear scene (the clip window saturates at 65535, far beyond the
// white level).
inline cv::Mat MakeScene(float scale) {
  cv::Mat scene;
  SceneFractions(scale).convertTo(scene, CV_16UC3, kSceneLevels);
  return scene;
}

// Colour of (row, column) for a raw type (0 GRBG, 1 RGGB, 2 BGGR, 3 GBRG):
// 0 red, 1 green, 2 blue.
inline int SiteColour(int rawType, int y, int x) {
  static const int blocks[4][2][2] = {{{1, 0}, {2, 1}}, {{0, 1}, {1, 2}}, {{2, 1}, {1, 0}}, {{1, 2}, {0, 1}}};
  return blocks[rawType][y & 1][x & 1];
}

inline DngImageParams MakeParams(int rawType, int orientation = 0) {
  DngImageParams p;
  p.bayerPattern = rawType;
  for (int k = 0; k < 4; ++k) p.blackLevel[k] = kBlack[k];
  p.whiteLevel = kWhite;
  p.iso = 100;
  p.exposureTime = 0.01f;
  p.fNumber = 2.0f;
  for (int c = 0; c < 3; ++c) p.cameraNeutral[c] = kNeutral[c];
  p.orientation = orientation;
  return p;
}

// Each site keeps its colour's scene level times the camera's response
// relative to green, on its position's black level, clipped at the white
// level.
inline cv::Mat Mosaic(const cv::Mat& scene, int rawType) {
  cv::Mat raw(scene.size(), CV_16UC1);
  for (int y = 0; y < scene.rows; ++y) {
    for (int x = 0; x < scene.cols; ++x) {
      const int c = SiteColour(rawType, y, x);
      const float v = static_cast<float>(scene.at<cv::Vec3w>(y, x)[2 - c]) * kNeutral[c] / kNeutral[1];
      const float s = kBlack[2 * (y & 1) + (x & 1)] + v;
      raw.at<uint16_t>(y, x) = static_cast<uint16_t>(std::min(kWhite, s) + 0.5f);
    }
  }
  return raw;
}

inline cv::Mat MakeRaw(int rawType, float scale = 1.0f) { return Mosaic(MakeScene(scale), rawType); }

// A flat lens-shading gain map (four planes of 9 × 13 gains of 1).
inline cv::Mat FlatGainMap() { return cv::Mat(4 * 9, 13, CV_32FC1, cv::Scalar(1.0f)); }

}  // namespace rir::isp::testing_dev
