// Truth for the marker tests: a synthetic camera with a known offset, and
// point pairs that its own geometry (not the code under test) projects.
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include "DirectStitcher/OffsetScoring.h"
#include "LensOffset/LensOffset.h"
#include "synthcam/synth_camera.h"

namespace marker_test {

// Lens parameters of a two-lens record, lens 0 first.
struct Params {
  std::vector<float> cx, cy, r, roll, pitch, yaw;
};

inline Params paramsOf(const cor::LensOffset& o) {
  Params p;
  EXPECT_TRUE(o.GetCenterAndRadius(p.cx, p.cy, p.r));
  EXPECT_TRUE(o.GetEulerAngles(p.roll, p.pitch, p.yaw));
  return p;
}

// Every parameter of both lenses within px pixels and deg degrees.
inline void expectNear(const Params& a, const Params& b, double px, double deg) {
  for (int i = 0; i < 2; ++i) {
    EXPECT_NEAR(a.cx[i], b.cx[i], px) << "lens " << i;
    EXPECT_NEAR(a.cy[i], b.cy[i], px) << "lens " << i;
    EXPECT_NEAR(a.r[i], b.r[i], px) << "lens " << i;
    EXPECT_NEAR(a.roll[i], b.roll[i], deg) << "lens " << i;
    EXPECT_NEAR(a.pitch[i], b.pitch[i], deg) << "lens " << i;
    EXPECT_NEAR(a.yaw[i], b.yaw[i], deg) << "lens " << i;
  }
}

inline cor::LensOffset withParams(cor::LensOffset o, const Params& p) {
  o.SetCenterAndRadius(p.cx, p.cy, p.r);
  o.SetEulerAngles(p.roll, p.pitch, p.yaw);
  return o;
}

// The default synthetic camera's full-frame offset with lens 1 moved: centre
// by (dx, dy), radius by dr, roll/pitch/yaw by the given degrees.
inline std::string truthText(float dx = 1.5f, float dy = -2.0f, float dr = 2.5f, float droll = 0.6f,
                             float dpitch = -0.8f, float dyaw = 0.5f) {
  cor::LensOffset o;
  EXPECT_EQ(o.SetOffset(synthcam::kDefaultOffset), 0);
  Params p = paramsOf(o);
  p.cx[1] += dx;
  p.cy[1] += dy;
  p.r[1] += dr;
  p.roll[1] += droll;
  p.pitch[1] += dpitch;
  p.yaw[1] += dyaw;
  o = withParams(o, p);
  std::string text;
  o.GetOffset(text);
  return text;
}

inline synthcam::SynthCamera camera(const std::string& offset, int frames = 1) {
  synthcam::Options o;
  o.offset = offset;
  o.frames = frames;
  o.sceneWidth = 4096;
  if (frames > 1) {
    o.rotateAxis = cv::Vec3d(0.3, 1.0, 0.2);
    o.rotateDegPerSecond = 300.0;
  }
  std::string error;
  auto cam = synthcam::SynthCamera::Create(o, error);
  EXPECT_TRUE(cam.has_value()) << error;
  return *cam;
}

// The record with each lens in its own half-frame image.
inline cor::LensOffset lensLocal(const std::string& text) {
  cor::LensOffset r;
  EXPECT_TRUE(cor::PrepareSideBySideRecord(text, r));
  return r;
}

// Matched pixels (lens-local) of directions around the seam that both lenses
// see, as the camera projects them.
struct Pairs {
  std::vector<cv::Point2f> lens0, lens1;
  std::vector<cv::Vec3d> directions;
};

inline Pairs seamPairs(const synthcam::SynthCamera& cam, int count = 240) {
  Pairs pairs;
  const double half = cam.Truth().width / 2.0;
  for (int i = 0; i < count; ++i) {
    const double a = 2.0 * CV_PI * i / count;
    const double x = 0.3 * std::sin(7.3 * i) ;  // spread across the seam
    const cv::Vec3d w = cv::normalize(cv::Vec3d(x, std::cos(a), std::sin(a)));
    const auto p0 = cam.Project(0, w, 0);
    const auto p1 = cam.Project(1, w, 0);
    if (!p0 || !p1) continue;
    pairs.lens0.emplace_back(static_cast<float>(p0->x), static_cast<float>(p0->y));
    pairs.lens1.emplace_back(static_cast<float>(p1->x - half), static_cast<float>(p1->y));
    pairs.directions.push_back(w);
  }
  return pairs;
}

}  // namespace marker_test
