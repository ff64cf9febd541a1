#pragma once
// The turning synthetic clip of the fisheye objects' known-truth tests: its
// options, the stabiliser made from its camera file and the rows of a
// panorama that phase correlation compares.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include <opencv2/imgproc.hpp>

#include "Source/ExtraInfoAsset.h"
#include "Source/tests/trailer_fixtures.h"
#include "Stabilization/SequenceStabilizer.h"
#include "Stabilization/Stabilizer.h"
#include "synthcam/synth_camera.h"

namespace orxrender_test {

// The default camera's lenses at 640 x 320.
inline constexpr char kSmallOffset[] =
    "2_160.000_160.000_160.000_0.000_0.000_0.000_160.000_480.000_160.000_0.000_0.000_180.000_640_320_528";

// The grey rows within +-60 degrees of latitude of a panorama as read back.
inline cv::Mat MidLatitudes(const cv::Mat& rgba) {
  cv::Mat grey, f;
  cv::cvtColor(rgba, grey, cv::COLOR_RGBA2GRAY);
  const int h = rgba.rows;
  grey(cv::Rect(0, h / 6, rgba.cols, h - h / 3)).convertTo(f, CV_64F);
  return f;
}

// The turning clip of the known-truth tests: 30 frames at 30 fps turning at
// 60 degrees per second about an axis some 22 degrees off the vertical, the
// motion sensor running 100 ms around the clip (so that the first frame's
// rows have gyro records before them), the given rolling-shutter readout.
inline synthcam::Options TurningClip(double readoutMs) {
  synthcam::Options o;
  o.frames = 30;
  o.fps = 30;
  o.rotateAxis = {0.35, -0.2, 1.0};
  o.rotateDegPerSecond = 60.0;
  o.readoutMs = readoutMs;
  o.gyroLeadMs = 100;
  return o;
}

// The stabiliser (stab type 0) made from the camera file of a synthetic clip
// of options o; the file is written from a small camera of the same lenses
// (its gyro path and readout are the clip's) and removed again. Null (with a
// test failure) when any step fails.
inline std::shared_ptr<orxrender::SequenceStabilizer> ClipStabilizer(const synthcam::Options& o,
                                                                     const std::string& name) {
  using namespace orxrender;
  synthcam::Options small = o;
  small.offset = kSmallOffset;
  small.sceneWidth = 256;
  std::string error;
  auto smallCam = synthcam::SynthCamera::Create(small, error);
  EXPECT_TRUE(smallCam) << error;
  if (!smallCam) return nullptr;
  const std::string dir = TempPath(name), clip = dir + ".corv";
  EXPECT_EQ(smallCam->WriteAll(dir, error), 0) << error;
  EXPECT_EQ(smallCam->WriteCorv(dir, clip, error), 0) << error;
  ExtraInfoAsset asset(clip, kNoNetworkId);
  EXPECT_TRUE(asset.Parse(ExtraMetadata));
  ResolveGyroOptions options;
  options.autoStabType = false;
  options.stabType = kStill;
  std::shared_ptr<SequenceStabilizer> stabilizer = Stabilizer::ResolveSequenceStabilizer(&asset, options);
  std::filesystem::remove_all(dir);
  std::filesystem::remove(clip);
  EXPECT_NE(stabilizer, nullptr);
  if (stabilizer) {
    EXPECT_FLOAT_EQ(stabilizer->GetSweepTimeMs(), float(o.readoutMs));
    EXPECT_EQ(stabilizer->GetStabType(), kStill);
  }
  return stabilizer;
}

}  // namespace orxrender_test
