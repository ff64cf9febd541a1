#pragma once
// Test kit of the filters: the GL fixture with a folder of look images that
// the test writes itself, filters run offscreen into targets, and a
// double-precision image sampler that samples like the GPU (bilinear at
// normalised coordinates, texel centres at (i + 0.5) / size, clamped to the
// edge).
#include <memory>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "Engine/Render/RenderPassPool.h"
#include "Filters/FilterObject/FilterObject.h"
#include "gl_program_fixture.h"

namespace orxrender_test {

// An RGBA image as doubles in 0..1 (CV_64FC4), sampled like a linear,
// clamp-to-edge texture. Row 0 is v = 0.
class Sampled {
 public:
  Sampled() = default;
  explicit Sampled(const cv::Mat& rgba8);
  cv::Vec4d At(double u, double v) const;
  const cv::Mat& Values() const { return values_; }

 private:
  cv::Mat values_;
};

// A target as a render-pass record of the pool.
Oryol::PooledPass PassOf(const Target& target);

class FilterTest : public GLProgramTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Writes an RGBA8 image (row 0 = the file's first row) as a PNG of the
  // asset folder; returns the image as a sampler.
  Sampled WriteAsset(const std::string& name, const cv::Mat& rgba);
  // Gives the filter the context, the input and one target of the input's
  // size; renders the whole target and reads it back (RGBA, row 0 = v 0).
  cv::Mat RunFilter(orxrender::FilterObject& filter, const cv::Mat& inputRgba);
  // A target of the picture's size holding the picture (drawn by a copy
  // filter).
  Target PictureTarget(const cv::Mat& rgba);

  std::string assetDir;
};

// Smooth random RGB images in 0..1: sums of a few sines per channel.
cv::Mat SmoothImage(int width, int height, unsigned seed, double amplitude = 0.35);
// r = x ramp, g = y ramp, b = noise, alpha = noise.
cv::Mat RampAndNoise(int width, int height, unsigned seed);
cv::Mat Constant(int width, int height, const cv::Vec4b& rgba);
// The image of doubles (CV_64FC4, 0..1) as RGBA8, rounded.
cv::Mat ToRgba8(const cv::Mat& values);
// Largest difference of the RGB channels in levels; alpha too when asked.
double MaxLevelDifference(const cv::Mat& a, const cv::Mat& b, bool alpha = false);

}  // namespace orxrender_test
