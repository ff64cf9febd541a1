// The CPU seamless blenders per pixel format, driven through the facade: a
// synthetic camera frame stitched in BGR, NV12 and YUV420P matches the
// equirectangular chart it was rendered from, and the BGR class's grey paths.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "SeamlessBlender/SeamlessBlender.h"
#include "SeamlessBlender/SeamlessBlenderRaw.h"
#include "isp/demosaic.h"
#include "isp/fast_gray.h"
#include "stitch_setup.h"
#include "seamless_chart.h"
#include "synthcam/synth_camera.h"

namespace {

using namespace seamless_chart;

// The render engine's set-up, for one panorama of 800 × 400 and a belt of
// 60 × 1080.
void Configure(cor::SeamlessBlender& b) {
  ConfigureBeforeInit(b);
  ASSERT_EQ(b.init(kOffset), 0);
  b.initDynamicStitcher(0, 20, "", true, true, true, true, 60, 7);
}

TEST(SeamlessFormats, StitchedSceneMatchesItsChart) {
  const Camera& cam = SyntheticCamera();
  // Floors: all but the poles, and the blend zone alone (chroma is carried
  // at half size in NV12 and YUV420P).
  const struct {
    int type;
    double floor, seamFloor;
  } cases[] = {{0, 45.0, 45.0}, {4, 40.0, 40.0}, {9, 40.0, 40.0}};
  for (const auto& k : cases) {
    cor::SeamlessBlender b(k.type, 0);
    ASSERT_TRUE(b.hasBackEnd()) << k.type;
    Configure(b);
    const std::vector<cv::Mat> in = cor_stitch::ToPlanes(cam.frame, k.type);
    std::vector<cv::Mat> pano = cor_stitch::PanoramaPlanes(k.type, kW, kH);
    // Three frames of a still scene, then a still image.
    for (int f = 0; f < 3; ++f) {
      ASSERT_EQ(k.type == 0 ? b.blendFrame(in[0], pano[0]) : b.blendFrame(in, pano), 0) << k.type;
    }
    ASSERT_EQ(k.type == 0 ? b.blendImage(in[0], pano[0]) : b.blendImage(in, pano), 0) << k.type;
    const cv::Mat out = cor_stitch::FromPlanes(pano, k.type);
    const double all = Psnr(out, cam.chart, cam.mask), seam = Psnr(out, cam.chart, cam.seamMask);
    EXPECT_GE(all, k.floor) << "type " << k.type;
    EXPECT_GE(seam, k.seamFloor) << "type " << k.type;
  }
}

TEST(SeamlessFormats, BgrGreyPaths) {
  const Camera& cam = SyntheticCamera();
  auto mapAfter = [&](const std::function<int(cor::SeamlessBlender&)>& step, int* result) {
    cor::SeamlessBlender b(0, 0);
    Configure(b);
    testing::internal::CaptureStdout();
    *result = step(b);
    const std::string out = testing::internal::GetCapturedStdout();
    cv::Mat map;
    b.getFish2SphereMap(map);
    return std::make_pair(map.clone(), out);
  };
  cv::Mat grey, bgra, two(cam.frame.rows, cam.frame.cols, CV_8UC2, cv::Scalar(9, 9));
  cv::cvtColor(cam.frame, grey, cv::COLOR_BGR2GRAY);
  cv::cvtColor(cam.frame, bgra, cv::COLOR_BGR2BGRA);
  const std::string timeLine = "cor::SeamlessBlenderBGR::setImage time:";
  int r = 0;
  const auto untouched = mapAfter([](cor::SeamlessBlender&) { return 0; }, &r);

  // The still-image step times itself on standard output; the frame step
  // does not. Colour, BGRA and grey give the same seam.
  const auto still = mapAfter([&](cor::SeamlessBlender& b) { return b.setImage(cam.frame); }, &r);
  EXPECT_EQ(r, 0);
  const size_t at = still.second.find(timeLine);
  ASSERT_NE(at, std::string::npos) << still.second;
  EXPECT_EQ(still.second.find(timeLine, at + 1), std::string::npos) << still.second;
  double seconds = -1;
  EXPECT_EQ(std::sscanf(still.second.c_str() + at + timeLine.size(), "%lf", &seconds), 1);
  EXPECT_GE(seconds, 0.0);
  const auto frame = mapAfter([&](cor::SeamlessBlender& b) { return b.setFrame(cam.frame); }, &r);
  EXPECT_EQ(r, 0);
  EXPECT_EQ(frame.second.find(timeLine), std::string::npos) << frame.second;
  const auto fromGrey = mapAfter([&](cor::SeamlessBlender& b) { return b.setFrame(grey); }, &r);
  EXPECT_EQ(r, 0);
  EXPECT_EQ(cv::norm(fromGrey.first, frame.first, cv::NORM_INF), 0.0);
  const auto fromBgra = mapAfter([&](cor::SeamlessBlender& b) { return b.setFrame(bgra); }, &r);
  EXPECT_EQ(r, 0);
  EXPECT_EQ(cv::norm(fromBgra.first, frame.first, cv::NORM_INF), 0.0);
  EXPECT_GT(cv::norm(frame.first, untouched.first, cv::NORM_INF), 0.0);  // the seam moved the map

  // Inputs the grey step cannot use: −1 and the map as it was.
  for (const cv::Mat& bad : {two, cv::Mat()}) {
    const auto s = mapAfter([&](cor::SeamlessBlender& b) { return b.setImage(bad); }, &r);
    EXPECT_EQ(r, -1);
    EXPECT_EQ(cv::norm(s.first, untouched.first, cv::NORM_INF), 0.0);
    const auto f = mapAfter([&](cor::SeamlessBlender& b) { return b.setFrame(bad); }, &r);
    EXPECT_EQ(r, -1);
    EXPECT_EQ(cv::norm(f.first, untouched.first, cv::NORM_INF), 0.0);
  }
}

TEST(SeamlessFormats, InitRefusesWhatItCannotStitch) {
  const struct {
    const char* offset;
    const char* why;
  } cases[] = {
      {"2_480.000_garbage", "does not parse"},
      {"", "empty"},
      {"1_480.000_480.000_480.000_0.000_0.000_0.000_960_960_528", "one lens"},
  };
  for (int type : {0, 4, 9}) {
    for (const auto& k : cases) {
      cor::SeamlessBlender b(type, 0);
      testing::internal::CaptureStderr();
      EXPECT_EQ(b.init(k.offset), -1) << type << ": " << k.why;
      testing::internal::GetCapturedStderr();
      cv::Mat frame(960, 1920, CV_8UC1, cv::Scalar(7));
      testing::internal::CaptureStdout();
      EXPECT_EQ(b.setFrame(frame), -1) << k.why;  // nothing to update
      testing::internal::GetCapturedStdout();
    }
  }
}

// The raw of a BGR dual-fisheye frame: 16 bits, lens 0 above lens 1, mosaiced
// with the pattern of `rawType`.
cv::Mat StackedRaw(const cv::Mat& bgr, int rawType) {
  cv::Mat wide, stacked, raw;
  bgr.convertTo(wide, CV_16UC3, 257.0);
  cv::vconcat(wide.colRange(0, wide.cols / 2), wide.colRange(wide.cols / 2, wide.cols), stacked);
  EXPECT_TRUE(rir::isp::MosaicOnce(stacked, raw, rawType).ok());
  return raw;
}

cv::Mat GreyPreview(const cv::Mat& raw, int rawType) {
  cv::Mat grey(raw.size(), CV_8UC1);
  EXPECT_TRUE(rir::isp::FastGoodGray(raw, grey, rawType, 65535, true).ok());
  return grey;
}

// The photo exporter's set-up.
std::unique_ptr<cor::SeamlessBlender> RawBlender(int rawType) {
  auto b = std::make_unique<cor::SeamlessBlender>(13, 0);
  b->setPanoramaSize(kW, kH);
  b->setLensImageSize(1920, 960);
  EXPECT_EQ(b->init(kOffset), 0);
  b->setSeamMode(4);
  b->setBeltScaleLevel(0);
  b->initDynamicStitcher(0, 20, "", true, true, true, true, 60, 7);
  b->setRawType(rawType);
  b->setRawLevel(65535);
  return b;
}

TEST(SeamlessRaw, GreyPreviewMatchesTheStitchedColourImage) {
  const Camera& cam = SyntheticCamera();
  cor::SeamlessBlender bgr(0, 0);
  Configure(bgr);
  cv::Mat colour(kH, kW, CV_8UC3, cv::Scalar::all(0));
  ASSERT_EQ(bgr.blendImage(cam.frame, colour), 0);
  cv::Mat colour16, colourRaw;
  colour.convertTo(colour16, CV_16UC3, 257.0);
  for (int rawType : {2, 1}) {
    ASSERT_TRUE(rir::isp::MosaicOnce(colour16, colourRaw, rawType).ok());
    auto raw = RawBlender(rawType);
    cv::Mat pano(kH, kW, CV_16UC1, cv::Scalar(0));
    ASSERT_EQ(raw->blendImage(StackedRaw(cam.frame, rawType), pano), 0);
    EXPECT_GE(Psnr(GreyPreview(pano, rawType), GreyPreview(colourRaw, rawType), cam.mask), 48.0)
        << "raw type " << rawType;
  }
}

TEST(SeamlessRaw, SettersAndRefusals) {
  const Camera& cam = SyntheticCamera();
  auto b = RawBlender(2);
  auto* raw = dynamic_cast<cor::SeamlessBlenderRaw*>(b->backEnd().get());
  ASSERT_NE(raw, nullptr);
  b->setRawLevel(70000);
  EXPECT_EQ(raw->whiteLevel(), 4464);
  b->setRawLevel(65535);
  const cv::Mat input = StackedRaw(cam.frame, 2);
  cv::Mat pano(kH, kW, CV_16UC1, cv::Scalar(3));
  const struct {
    cv::Mat in, out;
    const char* why;
  } bad[] = {
      {input, cv::Mat(), "output not pre-allocated"},
      {input, cv::Mat(kH, kW, CV_8UC1, cv::Scalar(3)), "8-bit output"},
      {cv::Mat(input.size(), CV_8UC1, cv::Scalar(9)), pano, "8-bit input"},
      {cv::Mat(1, input.cols, CV_16UC1, cv::Scalar(9)), pano, "one row"},
  };
  for (const auto& k : bad) {
    cv::Mat out = k.out.clone();
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(b->blendImage(k.in, out), -1) << k.why;
    testing::internal::GetCapturedStderr();
    EXPECT_NE(testing::internal::GetCapturedStdout().find("cor::SeamlessBlenderRaw::blendImage"),
              std::string::npos)
        << k.why;
    if (!k.out.empty()) { EXPECT_EQ(cv::norm(out, k.out, cv::NORM_INF), 0.0) << k.why; }
  }
  // A raw type set after the first blend reaches the demosaic: the result is
  // that of a blender set up with it from the start.
  ASSERT_EQ(b->blendImage(input, pano), 0);
  b->setRawType(1);
  cv::Mat later(kH, kW, CV_16UC1, cv::Scalar(0)), fresh(kH, kW, CV_16UC1, cv::Scalar(0));
  const cv::Mat input1 = StackedRaw(cam.frame, 1);
  ASSERT_EQ(b->blendImage(input1, later), 0);
  ASSERT_EQ(RawBlender(1)->blendImage(input1, fresh), 0);
  EXPECT_EQ(cv::norm(later, fresh, cv::NORM_INF), 0.0);
  // An odd last row is left out.
  cv::Mat odd, oddOut(kH, kW, CV_16UC1, cv::Scalar(0));
  cv::vconcat(input1, cv::Mat(1, input1.cols, CV_16UC1, cv::Scalar(60000)), odd);
  ASSERT_EQ(RawBlender(1)->blendImage(odd, oddOut), 0);
  EXPECT_EQ(cv::norm(oddOut, fresh, cv::NORM_INF), 0.0);
}

}  // namespace
