// Fixtures of the colour adjustment tests: a small two-lens camera of the
// synthetic camera, and a panorama rig built the way the template blender
// builds its geometry (direction map, lens maps, seam-mask weights).
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include "ColorAdjustment/ColorAdjustment.h"
#include "LensOffset/LensOffset.h"
#include "maps/dewarp.h"
#include "maps/rotation.h"
#include "maps/sphere_maps.h"
#include "synthcam/synth_camera.h"

namespace cor::colortest {

// The synthetic camera's default rig at a quarter of its size: two lenses of
// type 16 back to back in a 960 × 480 frame.
inline std::string smallOffset(int lensCode = 16) {
  return "2_240.000_240.000_240.000_0.000_0.000_0.000_240.000_720.000_240.000_0.000_0.000_"
         "180.000_960_480_" +
         std::to_string(2 * 256 + lensCode);
}

// Frame 0 of the small camera; `gains1` are lens 1's (R, G, B) gains. An empty
// scene is the camera's own.
inline cv::Mat renderFrame(const cv::Vec3d& gains1, int lensCode = 16,
                           const cv::Mat& scene = cv::Mat()) {
  synthcam::Options o;
  o.offset = smallOffset(lensCode);
  o.sceneWidth = 1024;
  o.scene = scene;
  o.gains = {cv::Vec3d(1, 1, 1), gains1};
  std::string error;
  auto cam = synthcam::SynthCamera::Create(o, error);
  EXPECT_TRUE(cam.has_value()) << error;
  return cam ? cam->RenderFrame(0) : cv::Mat();
}

struct PanoramaRig {
  cv::Mat directions;
  std::vector<cv::Mat> alphas;
  std::vector<cv::Mat> fisheye;
  int lensWidth = 0, lensHeight = 0;
};

// Direction map of W × H, per-lens normalised lens maps of the offset (lens 0
// looking along +x, as the blender turns it) and the seam weights of the lens
// maps' builder: alpha 0 is the seam mask of the half that lens 0 sees, alpha 1
// its complement.
inline PanoramaRig makeRig(int W, int H, const std::string& offset = smallOffset()) {
  PanoramaRig rig;
  ColorAdjustment builder;
  builder.panoWidth = W;
  builder.panoHeight = H;
  rig.directions.create(H, W, CV_32FC3);
  builder.buildDirectionMap(rig.directions, 4);

  LensOffset record;
  EXPECT_EQ(record.SetOffset(offset), 0);
  std::vector<float> cx, cy, r, roll, pitch, yaw;
  std::vector<int> widths, heights, types;
  record.GetCenterAndRadius(cx, cy, r);
  record.GetEulerAngles(roll, pitch, yaw);
  record.GetImageSizes(widths, heights);
  record.GetLensTypes(types);
  rig.lensWidth = widths[0];
  rig.lensHeight = heights[0];
  for (int k = 0; k < 2; ++k) {
    cv::Mat R = cv::Mat::eye(3, 3, CV_32FC1);
    rotateY(pitch[k] + 90.0f, R.ptr<float>());
    rotateZ(yaw[k], R.ptr<float>());
    rotateX(roll[k], R.ptr<float>());
    if (k == 0) rotateZ(180.0f, R.ptr<float>());
    cv::Mat map = cv::Mat::zeros(H, W, CV_32FC2);
    buildSphereMapFromDirections(map, rig.directions, cx[k], cy[k], r[k], types[k], widths[k],
                                 heights[k], W, H, R);
    rig.fisheye.push_back(map);
  }

  Dewarp dewarp;
  dewarp.init(offset, W, H);
  // Column 0 of the middle row looks along +x.
  for (int k = 0; k < 2; ++k) {
    const cv::Mat seam(H, W, CV_32FC1, dewarp.createSeamMask(k, 1));
    if (seam.at<float>(H / 2, 0) == 1.0f) {
      const cv::Mat alpha0 = seam.clone();
      const cv::Mat alpha1 = 1.0 - alpha0;
      rig.alphas = {alpha0, alpha1};
      break;
    }
  }
  EXPECT_EQ(rig.alphas.size(), 2u);
  return rig;
}

// The blender's set-up order.
inline void setUp(ColorAdjustment& ca, const PanoramaRig& rig, const std::string& offset) {
  LensOffset record;
  record.SetOffset(offset);
  ca.setLensGeometry(record);
  ca.setSphereMap(rig.directions);
  ca.setAlphaMaps(rig.alphas);
  ca.setFisheyeMaps(rig.fisheye);
}

// A normalised lens map as OpenCV pixel maps of a Wl × Hl image.
inline cv::Mat toPixels(const cv::Mat& normalised, int Wl, int Hl) {
  std::vector<cv::Mat> xy;
  cv::split(normalised, xy);
  xy[0] *= Wl;
  xy[1] *= Hl;
  cv::Mat out;
  cv::merge(xy, out);
  return out;
}

}  // namespace cor::colortest
