// Quality of the stitch on synthetic frames with a known truth: each lens's
// map and the synthetic camera against a closed-form projection of the lens
// record, the seam step on an exactly registered frame in every CPU pixel
// format, the seam step on a parallax disc, and the stitched scene against
// its chart.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "LensOffset/LensOffset.h"
#include "SeamlessBlender/SeamlessBlender.h"
#include "SeamlessBlender/SeamlessBlenderImpl.h"
#include "Source/LensTables.h"
#include "isp/demosaic.h"
#include "knifebase/Process.h"
#include "stitch_setup.h"
#include "synthcam/synth_camera.h"
#include "../BlenderBase/tests/seamless_test_util.h"

namespace cor {
namespace {

constexpr double kDeg = M_PI / 180.0;

// Lens 1 of the default camera turned by small yaw, pitch and roll on top of
// its half turn (the text carries the angles as yaw, pitch, roll).
constexpr char kCamera[] =
    "2_480.000_480.000_480.000_0.000_0.000_0.000_480.000_1440.000_480.000_0.000_0.000_180.000_1920_960_528";
constexpr char kTurnedCamera[] =
    "2_480.000_480.000_480.000_0.000_0.000_0.000_480.000_1440.000_480.000_1.500_-2.000_181.000_1920_960_528";

cv::Matx33d turn(int axis, double degrees) {
  const double c = std::cos(degrees * kDeg), s = std::sin(degrees * kDeg);
  if (axis == 0) return {1, 0, 0, 0, c, -s, 0, s, c};
  if (axis == 1) return {c, 0, s, 0, 1, 0, -s, 0, c};
  return {c, -s, 0, s, c, 0, 0, 0, 1};
}

// The lens model of an offset text in closed form, double precision: lens i
// sees a panorama direction d along v = Ry(pitch + 90)·Rz(yaw)·Rx(roll)·d
// (lens 0 also turned by Rz(180) first), θ = angle of v from +z,
// ψ = atan2(v.y, v.x), at the pixel-index position (the top-left pixel's
// centre is (0, 0)) c + R·P(θ)/P(F/2)·(cos ψ, sin ψ), P the record's
// polynomial and F the lens type's field of view.
struct ClosedFormLens {
  cv::Matx33d rotation;
  std::vector<double> poly;
  double halfFov = 0, pHalf = 0, radius = 0;
  cv::Point2d centre;

  ClosedFormLens(const std::string& offset, int lens) {
    LensOffset record;
    EXPECT_EQ(record.SetOffset(offset), 0);
    float cx, cy, r, roll, pitch, yaw;
    int type = 0;
    record.GetCenterAndRadiusOfLens(cx, cy, r, lens);
    record.GetEulerAnglesOfLens(roll, pitch, yaw, lens);
    record.GetPolynomialOfLens(poly, lens);
    record.GetLensType(type, lens);
    halfFov = orxrender::ResolveLensFovDegrees(type) / 2.0;
    centre = {cx, cy};
    radius = r;
    rotation = turn(1, pitch + 90.0) * turn(2, yaw) * turn(0, roll);
    if (lens == 0) rotation = rotation * turn(2, 180.0);
    pHalf = evaluate(halfFov);
  }
  double evaluate(double a) const {
    double v = 0;
    for (size_t k = poly.size(); k-- > 0;) v = v * a + poly[k];
    return v;
  }
  bool project(const cv::Vec3d& d, cv::Point2d& p) const {
    const cv::Vec3d v = rotation * d;
    const double theta = std::acos(std::clamp(v[2] / cv::norm(v), -1.0, 1.0)) / kDeg;
    if (theta > halfFov) return false;
    const double r = radius * evaluate(theta) / pHalf;
    const double psi = std::atan2(v[1], v[0]);
    p = {centre.x + r * std::cos(psi), centre.y + r * std::sin(psi)};
    return true;
  }
};

// Direction of panorama pixel (row i, column j) of a W × H panorama.
cv::Vec3d panoramaDirection(int i, int j, int W, int H) {
  const double th = i * M_PI / (H - 1), ph = 2 * M_PI - j * 2 * M_PI / W;
  return {std::cos(ph) * std::sin(th), std::sin(ph) * std::sin(th), std::cos(th)};
}

class Probe : public SeamlessBlenderImpl {
 public:
  using SeamlessBlenderImpl::fish2SphereMap_;
};

synthcam::SynthCamera camera(synthcam::Options o) {
  std::string error;
  auto cam = synthcam::SynthCamera::Create(o, error);
  EXPECT_TRUE(cam) << error;
  return std::move(*cam);
}

// Every lens pixel the panorama samples (away from the circle's rim, where
// the map is clamped to the frame) against the closed form: the map of init
// puts each lens at its model's position within 0.1 lens pixel, for the back
// lens at the wrap-around column too.
TEST(StitchLensPlacement, EachLensAgainstTheClosedForm) {
  const struct {
    const char* offset;
    int frameWidth, W, lens;
    bool split;  // one image per lens (input layout 1)
  } cases[] = {
      {kCamera, 1920, 2048, 0, false},
      {kCamera, 1920, 2048, 1, false},
      {kTurnedCamera, 1920, 2048, 1, false},
      {synthcam::kDefaultOffset5760, 5760, 5760, 1, false},
      {kTurnedCamera, 1920, 2048, 0, true},
      {kTurnedCamera, 1920, 2048, 1, true},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(::testing::Message() << k.offset << " lens " << k.lens << " panorama " << k.W
                                      << (k.split ? " split" : ""));
    const int W = k.W, H = W / 2, fh = k.frameWidth / 2;
    // The width the map's x is a fraction of, and where that image starts.
    const int fw = k.split ? k.frameWidth / 2 : k.frameWidth;
    const double x0 = k.split && k.lens == 1 ? fw : 0.0;
    Probe b;
    b.setPanoramaSize(W, H);
    b.setSplitInput(k.split ? 1 : 0);
    b.setLensImageSize(fw, fh);
    b.setSeamMode(4);
    ASSERT_EQ(b.init(k.offset), 0);
    const ClosedFormLens model(k.offset, k.lens);
    const cv::Mat block = b.fish2SphereMap_(cv::Rect(0, k.lens * H, W, H));
    double worst = 0, meanX = 0;
    int n = 0;
    for (int i = 1; i < H - 1; ++i)
      for (int j = 0; j < W; ++j) {
        const cv::Vec2f m = block.at<cv::Vec2f>(i, j);
        cv::Point2d p;
        if (!model.project(panoramaDirection(i, j, W, H), p)) continue;
        if (cv::norm(p - model.centre) > 0.97 * model.radius) continue;
        ASSERT_FALSE(m[0] == 0 && m[1] == 0) << "row " << i << " column " << j;
        const double dx = m[0] * fw + x0 - p.x, dy = m[1] * fh - p.y;
        worst = std::max(worst, std::hypot(dx, dy));
        meanX += dx;
        ++n;
      }
    EXPECT_GT(n, W * H / 4);
    EXPECT_LT(worst, 0.1) << "mean x deviation " << meanX / n;
    EXPECT_LT(std::fabs(meanX / n), 0.01);
  }
}

// The synthetic camera renders in the record's convention: a small disc at a
// known direction lands, in each lens, on the pixel the closed form gives
// (its centroid within 0.1 pixel), for both lenses and the turned lens.
TEST(StitchLensPlacement, SyntheticCameraDrawsWhereTheModelProjects) {
  const cv::Vec3d directions[] = {{0.3, 1.0, 0.2}, {-0.2, 1.0, -0.4}, {1.0, 0.3, 0.5},
                                  {-1.0, -0.4, 0.1}, {0.15, -1.0, 0.3}};
  for (const char* offset : {kCamera, kTurnedCamera}) {
    for (const cv::Vec3d& d : directions) {
      synthcam::Options o;
      o.offset = offset;
      o.scene = cv::Mat(512, 1024, CV_8UC3, cv::Scalar::all(0));
      o.parallaxRadius = 1.5;
      o.parallaxDirection = d;
      o.parallaxAngle = 0.0;
      o.parallaxColour = cv::Vec3b(200, 200, 200);
      const cv::Mat frame = camera(o).RenderFrame(0);
      cv::Mat grey;
      cv::cvtColor(frame, grey, cv::COLOR_BGR2GRAY);
      for (int lens : {0, 1}) {
        SCOPED_TRACE(::testing::Message() << offset << " direction " << d << " lens " << lens);
        const ClosedFormLens model(offset, lens);
        cv::Point2d p;
        if (!model.project(cv::normalize(d), p) || cv::norm(p - model.centre) > 0.9 * model.radius)
          continue;
        const cv::Rect box(cvRound(p.x) - 20, cvRound(p.y) - 20, 41, 41);
        const cv::Moments m = cv::moments(grey(box));
        ASSERT_GT(m.m00, 0.0);
        const cv::Point2d centroid(box.x + m.m10 / m.m00, box.y + m.m01 / m.m00);
        EXPECT_LT(cv::norm(centroid - p), 0.1) << "centroid " << centroid << " model " << p;
      }
    }
  }
}

// A smooth chart with fine detail along both seams (longitudes 90 and 270
// degrees): small discs a few degrees either side of the seam every 8
// degrees of latitude, and thin meridian lines.
cv::Mat seamDetailScene(int width) {
  const int height = width / 2;
  cv::Mat scene(height, width, CV_8UC3);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const double lon = x * 2 * M_PI / width, lat = y * M_PI / height;
      scene.at<cv::Vec3b>(y, x) =
          cv::Vec3b(cv::saturate_cast<uint8_t>(128 + 60 * std::sin(3 * lon) * std::sin(lat)),
                    cv::saturate_cast<uint8_t>(128 + 60 * std::cos(2 * lat + lon)),
                    cv::saturate_cast<uint8_t>(70 + 100 * lat / M_PI));
    }
  const double px = width / 360.0;
  // Scene column of longitude `lon` degrees: (1 − lon/360)·width.
  auto column = [&](double lon) { return (1.0 - lon / 360.0) * width; };
  for (double seam : {90.0, 270.0}) {
    for (double colat = 30; colat <= 150; colat += 8)
      for (double off : {-4.0, 0.0, 3.0}) {
        const cv::Point2d c(column(seam + off + (colat - 90) * 0.05), colat / 180.0 * height);
        cv::ellipse(scene, cv::Point(cvRound(c.x * 16), cvRound(c.y * 16)),
                    cv::Size(cvRound(px / std::sin(colat * kDeg) * 16), cvRound(px * 16)), 0, 0, 360,
                    off == 0 ? cv::Scalar(230, 40, 40) : cv::Scalar(30, 30, 30), cv::FILLED,
                    cv::LINE_AA, 4);
      }
    for (double off : {-6.0, 1.5, 5.0}) {
      const int x = cvRound(column(seam + off));
      cv::line(scene, cv::Point(x, height / 6), cv::Point(x, height * 5 / 6),
               cv::Scalar(240, 240, 240), std::max(1, cvRound(px * 0.4)), cv::LINE_AA);
    }
  }
  return scene;
}

// The raw of a BGR dual-fisheye frame: 16 bits, lens 0 above lens 1, RGGB.
cv::Mat stackedRaw(const cv::Mat& bgr) {
  cv::Mat wide, stacked, raw;
  bgr.convertTo(wide, CV_16UC3, 257.0);
  cv::vconcat(wide.colRange(0, wide.cols / 2), wide.colRange(wide.cols / 2, wide.cols), stacked);
  EXPECT_TRUE(rir::isp::MosaicOnce(stacked, raw, 2).ok());
  return raw;
}

struct PlaneDifference {
  double worst = 0;
  double within2 = 1;  // share of the zone's values differing by at most 2 levels
};

// |a − b| over the blend zone (the zone mask resized to each plane), in
// 8-bit levels (16-bit planes scaled by 1/257).
PlaneDifference zoneDifference(const std::vector<cv::Mat>& a, const std::vector<cv::Mat>& b,
                               const cv::Mat& zone) {
  PlaneDifference out;
  double values = 0, close = 0;
  for (size_t k = 0; k < a.size(); ++k) {
    cv::Mat fa, fb, d, mask;
    const double scale = a[k].depth() == CV_16U ? 1.0 / 257.0 : 1.0;
    a[k].convertTo(fa, CV_32F, scale);
    b[k].convertTo(fb, CV_32F, scale);
    cv::absdiff(fa, fb, d);
    cv::resize(zone, mask, a[k].size(), 0, 0, cv::INTER_NEAREST);
    std::vector<cv::Mat> channels;
    cv::split(d, channels);
    for (const cv::Mat& c : channels) {
      double worst = 0;
      cv::minMaxLoc(c, nullptr, &worst, nullptr, nullptr, mask);
      out.worst = std::max(out.worst, worst);
      values += cv::countNonZero(mask);
      close += cv::countNonZero((c <= 2.0f) & mask);
    }
  }
  out.within2 = close / std::max(values, 1.0);
  return out;
}

// An exactly registered frame (no parallax, no lens error) with fine detail
// at the seams: the seam step measures no shift and leaves the blend zones as
// the blend on the maps of init has them, in every CPU pixel format, and on a
// smaller frame with sensor noise. (Before the dynamic stitcher kept
// unshifted matches, spurious one-pixel cell shifts moved these zones by up
// to 13 levels in BGR and 37 in raw.)
TEST(StitchSeam, RegisteredFrameKeepsItsBlendZones) {
  const cv::Mat scene = seamDetailScene(8192);
  const struct {
    const char* offset;
    double noise;  // levels
    int type;
  } cases[] = {
      {synthcam::kDefaultOffset, 0.0, 0},
      {synthcam::kDefaultOffset, 0.0, 4},
      {synthcam::kDefaultOffset, 0.0, 9},
      {synthcam::kDefaultOffset, 0.0, 13},
      {kCamera, 2.0, 0},
      {kTurnedCamera, 0.0, 0},
  };
  const int W = 2048, H = 1024;
  for (const auto& k : cases) {
    SCOPED_TRACE(::testing::Message() << k.offset << " noise " << k.noise << " type " << k.type);
    synthcam::Options o;
    o.offset = k.offset;
    o.scene = scene;
    o.noise = k.noise;
    const cv::Mat frame = camera(o).RenderFrame(0);
    const int type = k.type;
    const bool raw = type == 13;
    std::string error;
    auto blender = cor_stitch::MakeBlender(type, k.offset, frame.cols, frame.rows, W, H, error);
    ASSERT_TRUE(blender) << error;
    if (raw) {
      blender->setRawType(2);
      blender->setRawLevel(65535);
    }
    const std::vector<cv::Mat> planes =
        raw ? std::vector<cv::Mat>{stackedRaw(frame)} : cor_stitch::ToPlanes(frame, type);
    std::vector<cv::Mat> base = cor_stitch::PanoramaPlanes(type, W, H);
    std::vector<cv::Mat> pano = cor_stitch::PanoramaPlanes(type, W, H);
    const bool single = type == 0 || raw;
    ASSERT_EQ(single ? blender->blendImageWithNotSetImage(planes[0], base[0])
                     : blender->blendImageWithNotSetImage(planes, base),
              0);
    ASSERT_EQ(single ? blender->blendImage(planes[0], pano[0]) : blender->blendImage(planes, pano), 0);
    cv::Mat first, second;
    ASSERT_EQ(blender->getFlow(first, second), 0);
    EXPECT_EQ(cv::norm(first, cv::NORM_INF), 0.0);
    cv::Mat alpha;
    ASSERT_EQ(blender->getLeftAlpha(alpha), 0);
    const cv::Mat zone = (alpha > 0.0f) & (alpha < 1.0f);
    const PlaneDifference d = zoneDifference(base, pano, zone);
    EXPECT_GE(d.within2, 0.999);
    EXPECT_LE(d.worst, 8.0);
  }
}

// The user's one-frame check: cor_stitch on a synthetic frame of the seam
// detail scene, once with the seam step and once with --no-seam, gives blend
// zones within 2 levels of each other on 99.9 % of their values.
TEST(StitchSeam, CorStitchAgainstItsCalibratedSeam) {
  synthcam::Options o;
  o.scene = seamDetailScene(8192);
  const cv::Mat frame = camera(o).RenderFrame(0);
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("stitch_quality_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string in = (dir / "frame.png").string();
  ASSERT_TRUE(cv::imwrite(in, frame));
  cv::Mat out[2];
  for (int seam : {0, 1}) {
    const std::string path = (dir / ("pano" + std::to_string(seam) + ".png")).string();
    std::vector<std::string> argv{COR_STITCH, "--type", "0", "--size", "2048x1024", "--offset",
                                  synthcam::kDefaultOffset, in, path};
    if (!seam) argv.insert(argv.begin() + 1, "--no-seam");
    const knife::ProcessResult r = knife::RunProcess(argv);
    ASSERT_TRUE(r.started && r.signal == 0 && r.exitCode == 0) << r.output;
    EXPECT_EQ(r.output.find("calibrated seam") != std::string::npos, !seam) << r.output;
    out[seam] = cv::imread(path);
    ASSERT_EQ(out[seam].size(), cv::Size(2048, 1024));
  }
  fs::remove_all(dir);
  std::string error;
  auto blender = cor_stitch::MakeBlender(0, synthcam::kDefaultOffset, frame.cols, frame.rows, 2048,
                                         1024, error);
  ASSERT_TRUE(blender) << error;
  cv::Mat alpha;
  ASSERT_EQ(blender->getLeftAlpha(alpha), 0);
  const PlaneDifference d = zoneDifference({out[0]}, {out[1]}, (alpha > 0.0f) & (alpha < 1.0f));
  EXPECT_GE(d.within2, 0.999);
  EXPECT_LE(d.worst, 8.0);
}

// The smooth chart of the seamless blender tests, and the synthetic camera's
// own checker with discs, through the default camera with the seam step,
// against the chart in BGR away from the poles. The floors (50 and 36 dB) lie
// well above the seamless_cpu floor of 30 dB on its 960 × 480 frame.
TEST(StitchSeam, StitchedSceneAgainstItsChart) {
  const int W = 2048, H = 1024;
  const cv::Mat smooth = seamtest::smoothScene();
  const struct {
    const char* what;
    cv::Mat scene;  // empty: the camera's own scene
    double floor;
  } cases[] = {{"smooth chart", smooth, 50.0}, {"checker with discs", cv::Mat(), 36.0}};
  for (const auto& k : cases) {
    synthcam::Options o;
    o.scene = k.scene;
    const synthcam::SynthCamera cam = camera(o);
    const cv::Mat frame = cam.RenderFrame(0);
    const cv::Mat& scene = cam.Scene();
    cv::Mat map(H, W, CV_32FC2), mask(H, W, CV_8U, cv::Scalar(0));
    for (int i = 0; i < H; ++i)
      for (int j = 0; j < W; ++j) {
        const cv::Vec3d d = panoramaDirection(i, j, W, H);
        const cv::Point2d s = synthcam::SceneCoordinates(d, scene.cols, scene.rows);
        map.at<cv::Vec2f>(i, j) = cv::Vec2f(static_cast<float>(s.x), static_cast<float>(s.y));
        if (std::fabs(d[2]) < std::cos(25 * kDeg)) mask.at<uint8_t>(i, j) = 255;
      }
    cv::Mat chart;
    cv::remap(scene, chart, map, cv::noArray(), cv::INTER_LINEAR, cv::BORDER_WRAP);
    std::string error;
    auto blender = cor_stitch::MakeBlender(0, synthcam::kDefaultOffset, frame.cols, frame.rows, W, H, error);
    ASSERT_TRUE(blender) << error;
    cv::Mat pano(H, W, CV_8UC3, cv::Scalar::all(0));
    ASSERT_EQ(blender->blendImage(frame, pano), 0);
    cv::Mat d;
    cv::absdiff(pano, chart, d);
    d.convertTo(d, CV_64F);
    const cv::Scalar m = cv::mean(d.mul(d), mask);
    const double psnr = 10 * std::log10(255.0 * 255.0 / ((m[0] + m[1] + m[2]) / 3));
    EXPECT_GE(psnr, k.floor) << k.what;
    std::cout << k.what << ": stitched against its chart " << psnr << " dB\n";
  }
}

// The parallax disc of the seamless_cpu tests (6 degrees on the seam, lens 1
// seeing it turned by 2.5 degrees) through the default camera: the seam step
// still moves the seam so that the two lenses' views agree better around the
// disc than on the calibrated seam.
TEST(StitchSeam, ParallaxDiscStillPullsTheSeam) {
  synthcam::Options o;
  const cv::Mat smooth = seamtest::smoothScene();
  o.scene = smooth;
  o.parallaxRadius = 6.0;
  o.parallaxAngle = 2.5;
  const cv::Mat frame = camera(o).RenderFrame(0);
  cv::Mat grey;
  cv::cvtColor(frame, grey, cv::COLOR_BGR2GRAY);
  const int W = 1024, H = 512;
  std::string error;
  auto blender = cor_stitch::MakeBlender(0, synthcam::kDefaultOffset, frame.cols, frame.rows, W, H, error);
  ASSERT_TRUE(blender) << error;
  cv::Mat alpha;
  ASSERT_EQ(blender->getLeftAlpha(alpha), 0);
  auto maps = [&] {
    cv::Mat left, right;
    blender->getLeftMap(left);
    blender->getRightMap(right);
    return std::vector<cv::Mat>{left.clone(), right.clone()};
  };
  auto disagreement = [&](const std::vector<cv::Mat>& lensMaps) {
    cv::Mat views[2];
    for (int lens = 0; lens < 2; ++lens)
      cv::remap(grey, views[lens], lensMaps[lens].mul(cv::Scalar(grey.cols, grey.rows)), cv::noArray(),
                cv::INTER_LINEAR, cv::BORDER_REPLICATE);
    double sum = 0;
    int n = 0;
    for (int i = 0; i < H; ++i)
      for (int j = 0; j < W; ++j) {
        const float a = alpha.at<float>(i, j);
        if (!(a > 0.2f && a < 0.8f) || panoramaDirection(i, j, W, H).dot({0, 1, 0}) < std::cos(12 * kDeg))
          continue;
        sum += std::abs(views[0].at<uint8_t>(i, j) - views[1].at<uint8_t>(i, j));
        ++n;
      }
    EXPECT_GT(n, 50);
    return sum / std::max(n, 1);
  };
  const double calibrated = disagreement(maps());
  cv::Mat pano(H, W, CV_8UC3, cv::Scalar::all(0));
  ASSERT_EQ(blender->blendImage(frame, pano), 0);
  const double moved = disagreement(maps());
  EXPECT_LT(moved, 0.8 * calibrated) << "calibrated seam " << calibrated << ", after the step " << moved;
  std::cout << "lens disagreement around the disc: calibrated seam " << calibrated
            << ", after the seam step " << moved << "\n";
}

}  // namespace
}  // namespace cor
