// The CPU seamless blenders per pixel format, driven through the facade: a
// synthetic camera frame stitched in BGR, NV12 and YUV420P matches the
// equirectangular chart it was rendered from, and the BGR class's grey paths.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "SeamlessBlender/SeamlessBlender.h"
#include "stitch_setup.h"
#include "synthcam/synth_camera.h"

namespace {

constexpr int kW = 800, kH = 400;
// Two lenses of type 16 back to back in a 1920 × 960 frame.
constexpr char kOffset[] =
    "2_480.000_480.000_480.000_0.000_0.000_0.000_480.000_1440.000_480.000_0.000_0.000_180.000_"
    "1920_960_528";

// A smooth 2:1 chart: long waves in every channel.
cv::Mat SmoothScene() {
  cv::Mat scene(1024, 2048, CV_8UC3);
  for (int y = 0; y < scene.rows; ++y)
    for (int x = 0; x < scene.cols; ++x) {
      const double lon = x * 2 * M_PI / scene.cols, lat = y * M_PI / scene.rows;
      scene.at<cv::Vec3b>(y, x) =
          cv::Vec3b(cv::saturate_cast<uint8_t>(128 + 80 * std::sin(3 * lon) * std::sin(lat)),
                    cv::saturate_cast<uint8_t>(128 + 80 * std::cos(2 * lat + lon)),
                    cv::saturate_cast<uint8_t>(60 + 120 * lat / M_PI));
    }
  return scene;
}

struct Camera {
  cv::Mat scene, frame;
  cv::Mat chart;      // the scene resampled onto the panorama grid
  cv::Mat mask;       // everywhere but the poles
  cv::Mat seamMask;   // the blend zone, ±8 degrees about the seam
};

const Camera& SyntheticCamera() {
  static const Camera cam = [] {
    Camera c;
    synthcam::Options o;
    o.offset = kOffset;
    o.scene = SmoothScene();
    std::string error;
    auto sc = synthcam::SynthCamera::Create(o, error);
    EXPECT_TRUE(sc) << error;
    c.scene = sc->Scene();
    c.frame = sc->RenderFrame(0);
    // Panorama row i looks at polar angle i·π/(H − 1), column j at azimuth
    // 2π − 2πj/W; the scene has its own grid (synthcam's conventions).
    cv::Mat map(kH, kW, CV_32FC2);
    c.mask = cv::Mat(kH, kW, CV_8U, cv::Scalar(0));
    c.seamMask = c.mask.clone();
    for (int i = 0; i < kH; ++i)
      for (int j = 0; j < kW; ++j) {
        const double th = i * M_PI / (kH - 1), ph = 2 * M_PI - j * 2 * M_PI / kW;
        const cv::Vec3d w(std::cos(ph) * std::sin(th), std::sin(ph) * std::sin(th), std::cos(th));
        const cv::Point2d s = synthcam::SceneCoordinates(w, c.scene.cols, c.scene.rows);
        map.at<cv::Vec2f>(i, j) = cv::Vec2f(static_cast<float>(s.x), static_cast<float>(s.y));
        const double fromSeam = std::fabs(std::asin(std::clamp(w[0], -1.0, 1.0))) * 180 / M_PI;
        if (std::fabs(w[2]) < std::cos(25 * M_PI / 180)) {
          c.mask.at<uint8_t>(i, j) = 255;
          if (fromSeam < 8.0) c.seamMask.at<uint8_t>(i, j) = 255;
        }
      }
    cv::remap(c.scene, c.chart, map, cv::noArray(), cv::INTER_LINEAR, cv::BORDER_WRAP);
    return c;
  }();
  return cam;
}

double Psnr(const cv::Mat& a, const cv::Mat& b, const cv::Mat& mask) {
  cv::Mat d;
  cv::absdiff(a, b, d);
  d.convertTo(d, CV_32F);
  d = d.mul(d);
  const cv::Scalar sum = cv::sum(d.reshape(1, d.rows * d.cols).reshape(d.channels(), d.rows)
                                     .setTo(0, mask == 0));
  const double n = static_cast<double>(cv::countNonZero(mask)) * a.channels();
  const double mse = (sum[0] + sum[1] + sum[2] + sum[3]) / n;
  return 10 * std::log10(255.0 * 255.0 / std::max(mse, 1e-12));
}

// The render engine's set-up, for one panorama of 800 × 400 and a belt of
// 60 × 1080.
void Configure(cor::SeamlessBlender& b) {
  b.setSplitInput(0);
  b.setSeamMode(4);
  b.setBeltScaleLevel(0);
  b.setPanoramaSize(kW, kH);
  b.setLensImageSize(1920, 960);
  b.setSmallestBlendAngle(1.0f);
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

}  // namespace
