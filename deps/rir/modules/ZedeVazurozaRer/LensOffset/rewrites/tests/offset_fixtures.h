// Offset texts for the rewrite tests, built through the record's setters, and
// the values read back from a text.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "LensOffset/LensOffset.h"

namespace offset_fixtures {

struct Lens {
  float cx, cy, r;
  float roll = 0.0f, pitch = 0.0f, yaw = 0.0f;
};

// A version 0 or 2 text of the lenses, each of size w × h (a two-lens text
// describes one dual image of that size).
inline std::string MakeOffset(const std::vector<Lens>& lenses, int w, int h, int lensType = 10, int cameraType = 2,
                              int version = 0) {
  cor::LensOffset o;
  const size_t n = lenses.size();
  o.SetVersion(version);
  o.SetLensCount(static_cast<int>(n));
  o.SetCameraType(cameraType);
  o.SetLensTypes(std::vector<int>(n, lensType));
  o.SetImageSizes(std::vector<int>(n, w), std::vector<int>(n, h));
  std::vector<float> cx, cy, r, roll, pitch, yaw;
  for (const Lens& l : lenses) {
    cx.push_back(l.cx);
    cy.push_back(l.cy);
    r.push_back(l.r);
    roll.push_back(l.roll);
    pitch.push_back(l.pitch);
    yaw.push_back(l.yaw);
  }
  o.SetCenterAndRadius(cx, cy, r);
  o.SetEulerAngles(roll, pitch, yaw);
  if (version == 2 || n > 2) {
    o.SetAuxVectors(std::vector<cv::Vec3f>(n, cv::Vec3f(0, 0, 0)));
    o.SetDistortions(std::vector<std::vector<float>>(n, {1.0f, 0.0f, 0.0f, 0.0f}));
  }
  std::string text;
  EXPECT_EQ(o.GetOffset(text), 1);
  return text;
}

// A version 3 two-lens text of a w × h dual image, lens 1 rolled by 180.
inline std::string MakeVersion3Dual(int w, int h, int lensType) {
  cor::LensOffset o;
  o.SetVersion(3);
  o.SetLensCount(2);
  o.SetLensTypes({lensType, lensType});
  o.SetImageSizes({w, w}, {h, h});
  const float c = static_cast<float>(h) / 2;
  o.SetIntrinsics({c, 3 * c}, {c, c}, {c * 0.6f, c * 0.6f}, {c * 0.6f, c * 0.6f}, {0.9f, 0.9f});
  o.SetEulerAngles({0, 180}, {0, 0}, {0, 0});
  o.SetAuxVectors({cv::Vec3f(), cv::Vec3f()});
  o.SetDistortions({{0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}});
  std::string text;
  EXPECT_EQ(o.GetOffset(text), 1);
  return text;
}

// The values of a text (which must be accepted).
struct View {
  int count = 0, version = 0, cameraType = 0;
  std::vector<int> w, h, types;
  std::vector<float> cx, cy, r, roll, pitch, yaw;
};

inline View Read(const std::string& text) {
  cor::LensOffset o;
  View v;
  EXPECT_EQ(o.SetOffset(text), 0) << text;
  o.GetLensCount(v.count);
  v.version = o.GetVersion();
  o.GetCameraType(v.cameraType);
  o.GetImageSizes(v.w, v.h);
  o.GetLensTypes(v.types);
  o.GetCenterAndRadius(v.cx, v.cy, v.r);
  o.GetEulerAngles(v.roll, v.pitch, v.yaw);
  return v;
}

inline cv::Mat MaskOf(const std::string& text) {
  cor::LensOffset o;
  EXPECT_EQ(o.SetOffset(text), 0) << text;
  cv::Mat m;
  EXPECT_EQ(o.MakeLensMask(m), 1);
  return m;
}

inline double IoU(const cv::Mat& a, const cv::Mat& b) {
  if (a.size() != b.size()) return 0.0;
  const double both = cv::countNonZero(a & b), any = cv::countNonZero(a | b);
  return any > 0 ? both / any : 0.0;
}

}  // namespace offset_fixtures
