// Offset texts for the render engine's tests, written by the lens offset
// record's own writer.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LensOffset/LensOffset.h"

namespace orxrender_test {

// A version 0 two-lens text of a (2·h) × h dual image: circles of radius r in
// the middle of each half, lens 1 rolled by 180. The final token is
// cameraType × 256 + lensType.
inline std::string DualOffset(int lensType, int h, int cameraType = 0, float r = 0.0f) {
  if (r == 0.0f) r = 0.46f * static_cast<float>(h);
  cor::LensOffset o;
  o.SetVersion(0);
  o.SetLensCount(2);
  o.SetCameraType(cameraType);
  o.SetLensTypes({lensType, lensType});
  o.SetImageSizes({2 * h, 2 * h}, {h, h});
  const float c = static_cast<float>(h) / 2.0f;
  o.SetCenterAndRadius({c + 1.5f, 3.0f * c - 2.25f}, {c - 0.5f, c + 1.0f}, {r, r * 1.002f});
  o.SetEulerAngles({0.25f, 180.0f}, {0.5f, -0.75f}, {0.0f, 1.0f});
  std::string text;
  EXPECT_EQ(o.GetOffset(text), 1);
  return text;
}

// A one-lens version 0 text of a w × h picture.
inline std::string SingleOffset(int lensType, int w, int h, int cameraType = 0) {
  cor::LensOffset o;
  o.SetVersion(0);
  o.SetLensCount(1);
  o.SetCameraType(cameraType);
  o.SetLensTypes({lensType});
  o.SetImageSizes({w}, {h});
  o.SetCenterAndRadius({w / 2.0f + 3.0f}, {h / 2.0f - 2.0f}, {0.45f * static_cast<float>(h)});
  o.SetEulerAngles({0.5f}, {1.0f}, {-0.5f});
  std::string text;
  EXPECT_EQ(o.GetOffset(text), 1);
  return text;
}

// A version 0 text of a six-lens rig (twelve tokens a lens) whose final token
// is the camera type as it is.
inline std::string RigOffset(int lensType, int cameraType) {
  constexpr int n = 6;
  cor::LensOffset o;
  o.SetVersion(0);
  o.SetLensCount(n);
  o.SetCameraType(cameraType);
  o.SetLensTypes(std::vector<int>(n, lensType));
  o.SetImageSizes(std::vector<int>(n, 4000), std::vector<int>(n, 3000));
  o.SetCenterAndRadius(std::vector<float>(n, 2000.0f), std::vector<float>(n, 1500.0f),
                       std::vector<float>(n, 1400.0f));
  o.SetEulerAngles(std::vector<float>(n, 0.0f), std::vector<float>(n, 0.0f), std::vector<float>(n, 0.0f));
  o.SetAuxVectors(std::vector<cv::Vec3f>(n, cv::Vec3f(0, 0, 0)));
  std::string text;
  EXPECT_EQ(o.GetOffset(text), 1);
  return text;
}

}  // namespace orxrender_test
