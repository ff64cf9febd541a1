/*
 * Supplies the images, offscreen targets and reference sampler with which the filter tests check
 * GPU output. A test writes look images into a folder that exists for that test alone, keeps the
 * returned samplers for its own double-precision formula, draws the filter into a target of the
 * input's size and compares the pixels read back. The fixture's set-up has to run first, because
 * it creates the folder and tells the filters where it is. Images stay RGBA with row 0 at v = 0;
 * the channels are swapped just for writing a file.
 */
#include "filter_test_kit.h"

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <random>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "Filters/FilterObject/FilterObjectFactory.h"
#include "Filters/FilterObject/LookFilters.h"
#include "llog_testing/scratch_folder.h"

namespace orxrender_test {

// Maps level 255 to 1.0. The conversion keeps the input's channel count, so the image must have
// four channels for At to read it correctly.
Sampled::Sampled(const cv::Mat& rgba8) { rgba8.convertTo(values_, CV_64FC4, 1.0 / 255.0); }

cv::Vec4d Sampled::At(double u, double v) const {
  const int w = values_.cols;
  const int h = values_.rows;
  // Texel centres land on whole numbers: with w = 4, u = 0.125 gives px = 0, exactly texel 0, and
  // u = 0.5 gives px = 1.5, the mean of texels 1 and 2.
  const double px = u * w - 0.5;
  const double py = v * h - 0.5;
  // Floor rather than truncation keeps fx in 0..1 left of the first centre: u = 0 gives px = -0.5,
  // fx0 = -1 and fx = 0.5, and both neighbours then clamp to texel 0.
  const double fx0 = std::floor(px);
  const double fy0 = std::floor(py);
  const double fx = px - fx0;
  const double fy = py - fy0;
  auto texel = [&](double x, double y) {
    const int ix = std::min(w - 1, std::max(0, static_cast<int>(x)));
    const int iy = std::min(h - 1, std::max(0, static_cast<int>(y)));
    return values_.at<cv::Vec4d>(iy, ix);
  };
  const cv::Vec4d a = texel(fx0, fy0), b = texel(fx0 + 1, fy0), c = texel(fx0, fy0 + 1), d = texel(fx0 + 1, fy0 + 1);
  return (a * (1 - fx) + b * fx) * (1 - fy) + (c * (1 - fx) + d * fx) * fy;
}

Oryol::PooledPass PassOf(const Target& target) {
  Oryol::PooledPass p;
  p.pass = target.pass;
  p.texture = target.texture;
  return p;
}

void FilterTest::SetUp() {
  GLProgramTest::SetUp();
  static int counter = 0;
  // The counter gives each test of this process its own folder. A later run can meet the same
  // number again, so leftovers are removed before the folder is created.
  assetDir = (llog_testing::ScratchFolder() / ("filter_assets_" + std::to_string(counter++))).string();
  std::filesystem::remove_all(assetDir);
  std::filesystem::create_directories(assetDir);
  orxrender::SetFilterAssetFolder(assetDir);
}

void FilterTest::TearDown() {
  // The folder setting lives outside the fixture, so it is reset before the directory it names
  // disappears.
  orxrender::SetFilterAssetFolder("");
  std::filesystem::remove_all(assetDir);
  GLProgramTest::TearDown();
}

Sampled FilterTest::WriteAsset(const std::string& name, const cv::Mat& rgba) {
  cv::Mat bgra;
  // imwrite takes four-channel images in BGRA order; without the swap red and blue would change
  // places in the file but not in the returned sampler.
  cv::cvtColor(rgba, bgra, cv::COLOR_RGBA2BGRA);
  EXPECT_TRUE(cv::imwrite(assetDir + "/" + name, bgra)) << name;
  return Sampled(rgba);
}

cv::Mat FilterTest::RunFilter(orxrender::FilterObject& filter, const cv::Mat& inputRgba) {
  const Oryol::Id input = MakeTexture(inputRgba);
  const Target target = MakeTarget(inputRgba.cols, inputRgba.rows);
  Oryol::PooledPass pass = PassOf(target);
  // Context, then input, then drawing. Only one pass is handed over, so a filter with an
  // intermediate image needs its own runner, as SobelTest has.
  filter.SetAppContext(ctx);
  filter.UpdateTextures({input}, {});
  filter.Render({0.0f, 0.0f, float(inputRgba.cols), float(inputRgba.rows)}, {&pass});
  return ReadTarget(gfx, target);
}

Target FilterTest::PictureTarget(const cv::Mat& rgba) {
  const Target target = MakeTarget(rgba.cols, rgba.rows);
  Oryol::PooledPass pass = PassOf(target);
  orxrender::OriginFilter copy;
  copy.SetAppContext(ctx);
  copy.SetInputTexture(MakeTexture(rgba));
  copy.Render({0.0f, 0.0f, float(rgba.cols), float(rgba.rows)}, {&pass});
  return target;
}

cv::Mat SmoothImage(int width, int height, unsigned seed, double amplitude) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> freq(0.3, 1.5), phase(0.0, 6.283), weight(-1.0, 1.0);
  struct Wave {
    double a, b, p;
  };
  Wave waves[3][2];
  for (auto& ch : waves) {
    for (auto& w : ch) w = {freq(rng) * (weight(rng) < 0 ? -1 : 1), freq(rng), phase(rng)};
  }
  // The base lies in 0.4..0.6 and the two waves of a channel move it by at most the amplitude, so
  // 0.35 stays within 0.05..0.95 while 0.9 can reach the clamp below.
  const double base = weight(rng) * 0.1 + 0.5;
  cv::Mat out(height, width, CV_8UC4);
  for (int y = 0; y < height; y++) {
    for (int x = 0; x < width; x++) {
      const double u = (x + 0.5) / width, v = (y + 0.5) / height;
      cv::Vec4b& px = out.at<cv::Vec4b>(y, x);
      for (int c = 0; c < 3; c++) {
        double s = base;
        for (const Wave& w : waves[c]) s += amplitude * 0.5 * std::sin(w.a * u * 3.0 + w.b * v * 3.0 + w.p);
        px[c] = cv::saturate_cast<uint8_t>(std::lround(std::min(1.0, std::max(0.0, s)) * 255.0));
      }
      px[3] = 255;
    }
  }
  return out;
}

cv::Mat RampAndNoise(int width, int height, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> level(0, 255);
  cv::Mat out(height, width, CV_8UC4);
  for (int y = 0; y < height; y++) {
    for (int x = 0; x < width; x++) {
      // Dividing by size - 1 makes the ramps reach 255 in the last column and row, so both sides
      // must be at least 2. At width 65, column 32 gives 127.5, rounded to 128.
      out.at<cv::Vec4b>(y, x) = cv::Vec4b(uint8_t(std::lround(255.0 * x / (width - 1))),
                                          uint8_t(std::lround(255.0 * y / (height - 1))), uint8_t(level(rng)),
                                          uint8_t(level(rng)));
    }
  }
  return out;
}

cv::Mat Constant(int width, int height, const cv::Vec4b& rgba) { return cv::Mat(height, width, CV_8UC4, rgba); }

cv::Mat ToRgba8(const cv::Mat& values) {
  cv::Mat out;
  values.convertTo(out, CV_8UC4, 255.0);
  return out;
}

double MaxLevelDifference(const cv::Mat& a, const cv::Mat& b, bool alpha) {
  // A size or type mismatch throws instead of comparing unrelated pixels. The result is the worst
  // single channel, not a mean, so one bad pixel is enough to fail a test.
  CV_Assert(a.size() == b.size() && a.type() == CV_8UC4 && b.type() == CV_8UC4);
  double worst = 0.0;
  for (int y = 0; y < a.rows; y++) {
    for (int x = 0; x < a.cols; x++) {
      const cv::Vec4b pa = a.at<cv::Vec4b>(y, x), pb = b.at<cv::Vec4b>(y, x);
      for (int c = 0; c < (alpha ? 4 : 3); c++) worst = std::max(worst, std::abs(double(pa[c]) - double(pb[c])));
    }
  }
  return worst;
}

}  // namespace orxrender_test
