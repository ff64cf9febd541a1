// The equirectangular sphere, plane and Mercator objects on real GL: a smooth
// synthetic panorama as RGB, NV12 and I420 frames drawn into offscreen passes
// and read back, against cv::remap with maps built here from the sphere
// direction convention ((-sin t sin p, cos t, sin t cos p), t from +Y, p from
// +Z towards -X), the inverse content rotation, the stabiliser, the Mercator
// latitude atan(sinh y) and a pinhole camera; box filtering against
// cv::resize(INTER_AREA).
#include "RenderObject/EquiRenderObject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <opencv2/imgproc.hpp>

#include "object_kit.h"
#include "test_stabilizer.h"

namespace orxrender_test {
namespace {

using namespace orxrender;

constexpr double kPi = kObjectPi;

// A smooth panorama, periodic in azimuth, with detail in both directions.
cv::Mat panorama(int w, int h) {
  cv::Mat m(h, w, CV_8UC3);
  for (int r = 0; r < h; r++) {
    for (int c = 0; c < w; c++) {
      const double u = 2 * kPi * (c + 0.5) / w, v = kPi * (r + 0.5) / h;
      m.at<cv::Vec3b>(r, c) = cv::Vec3b(uint8_t(128 + 100 * std::sin(3 * u) * std::sin(v)),
                                        uint8_t(128 + 90 * std::cos(2 * u + 3 * v)), uint8_t(30 + 190 * v / kPi));
    }
  }
  return m;
}

glm::dvec3 direction(double polar, double azimuth) {
  return {-std::sin(polar) * std::sin(azimuth), std::cos(polar), std::sin(polar) * std::cos(azimuth)};
}

// Source pixel of a direction in a w x h panorama (texel centres at whole
// numbers), over `turn` radians of azimuth starting at `start`.
cv::Point2f sourceOf(const glm::dvec3& d, int w, int h, double start = 0.0, double turn = 2 * kPi) {
  const double polar = std::atan2(std::hypot(d.x, d.z), d.y);
  double azimuth = std::atan2(-d.x, d.z);
  while (azimuth - start < 0) azimuth += 2 * kPi;
  while (azimuth - start >= 2 * kPi) azimuth -= 2 * kPi;
  return {float((azimuth - start) / turn * w - 0.5), float(polar / kPi * h - 0.5)};
}

cv::Mat remapWith(const cv::Mat& image, const std::function<cv::Point2f(int row, int col)>& source, int w, int h) {
  cv::Mat mapX(h, w, CV_32F), mapY(h, w, CV_32F);
  for (int r = 0; r < h; r++) {
    for (int c = 0; c < w; c++) {
      const cv::Point2f p = source(r, c);
      mapX.at<float>(r, c) = p.x;
      mapY.at<float>(r, c) = p.y;
    }
  }
  cv::Mat out;
  cv::remap(image, out, mapX, mapY, cv::INTER_LINEAR, cv::BORDER_REPLICATE);
  return out;
}

// Against cv::remap (bilinear, linear texture filtering on the GPU).
constexpr double kRemapTolerance = 2.0;

class EquiObjects : public ObjectTest {
 protected:
  std::shared_ptr<EquiRenderObject> object(RenderModelType::Type kind, int slice = 64, int stack = 32,
                                           int inputEquiType = 0) {
    RenderModelType type(kind);
    type.SetSlice(slice);
    type.SetStack(uint8_t(stack));
    type.SetInputEquiType(inputEquiType);
    return add(std::shared_ptr<EquiRenderObject>(EquiRenderObject::CreateObject(type)));
  }

  // Draws one frame with the object (already in the scene) into w x h; the
  // pass as read back (bottom row first).
  cv::Mat draw(const std::shared_ptr<EquiRenderObject>& o, const std::shared_ptr<AVFrame>& frame, int w, int h,
               bool nearest = true) {
    auto texture = upload(frame, nearest);
    if (!texture) return cv::Mat();
    held.push_back(texture);
    EXPECT_TRUE(o->UpdateMediaTextures(frameOf({texture}), 40.0));
    return drawPass(w, h);
  }
};

// Identity rotation, stabilisation off: the plane at (u, v) shows the
// panorama at (u, 1 - v), so the pass as shown (top row first, where the
// grid's v is 1) is the panorama; in every format. In the comparisons below
// the shown row r has v = 1 - (r + 0.5) / h.
TEST_F(EquiObjects, PlaneShowsThePanoramaInEveryFormat) {
  const int w = 256, h = 128;
  const cv::Mat pano = panorama(w, h);
  for (const char* kind : {"RGB", "NV12", "I420"}) {
    SCOPED_TRACE(kind);
    auto plane = object(RenderModelType::PLANE_EQUIRECTANGULAR);
    const Frame f = MakeFrame(pano, kind);
    const cv::Mat out = shown(draw(plane, f.frame, w, h));
    EXPECT_LE(MaxRgbDifference(out, f.expected), 2.0);
    scene->RemoveChild(plane);
  }
}

// A content rotation and an enabled stabiliser: the direction of each output
// pixel turned by inverse(content) x stabiliser, sampled as cv::remap does.
TEST_F(EquiObjects, PlaneTurnsByContentRotationAndStabiliser) {
  const int w = 256, h = 128;
  const Frame f = MakeFrame(panorama(w, h), "RGB");
  const glm::mat4 content = glm::rotate(glm::mat4(1.0f), 0.7f, glm::vec3(0, 1, 0)) *
                            glm::rotate(glm::mat4(1.0f), 0.25f, glm::vec3(1, 0, 0));
  const glm::mat4 stabilizing = glm::rotate(glm::mat4(1.0f), -0.3f, glm::vec3(0, 0, 1));
  const glm::mat4 facing = glm::rotate(glm::mat4(1.0f), 0.4f, glm::vec3(0, 1, 0));
  const struct {
    const char* what;
    bool enabled;
    glm::mat4 turn;  // what the panorama is sampled through
  } cases[] = {{"content only", false, glm::inverse(content)},
               {"content and stabiliser", true, glm::inverse(content) * facing * stabilizing}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto plane = object(RenderModelType::PLANE_EQUIRECTANGULAR);
    plane->SetContentRotation(content);
    plane->SetStabilizer(std::make_shared<TestStabilizer>(stabilizing, facing));
    plane->SetStabilizerEnabled(c.enabled);
    const cv::Mat out = shown(draw(plane, f.frame, w, h, false));
    const glm::dmat3 m(c.turn);
    const cv::Mat expected = remapWith(
        f.expected,
        [&](int r, int col) {
          const double u = (col + 0.5) / w, v = 1.0 - (r + 0.5) / h;
          return sourceOf(m * direction((1 - v) * kPi, 2 * kPi * u), w, h);
        },
        w, h);
    EXPECT_LE(MaxRgbDifference(out, expected), kRemapTolerance);
    scene->RemoveChild(plane);
  }
}

// The Mercator map: y_max = ln(2 + sqrt 3) for 60 degrees; the plane at v
// samples latitude atan(sinh((v - 0.5) 2 y_max)), the stabiliser not applied.
TEST_F(EquiObjects, MercatorPlaneEqualsTheMercatorRemap) {
  EXPECT_NEAR(MercatorMapHeight(float(kPi / 3)), 2.6339, 1e-4);
  EXPECT_NEAR(MercatorMapHeight(float(kPi / 3)) / 2, std::log(2 + std::sqrt(3.0)), 1e-6);
  EXPECT_NEAR(2 * kPi / MercatorMapHeight(float(kPi / 3)), 2.3855, 1e-4);
  const int inW = 512, inH = 256, w = 384, h = 160;
  const Frame f = MakeFrame(panorama(inW, inH), "RGB");
  RenderModelType type(RenderModelType::PLANE_MERCATOR);
  auto mercator = add(std::shared_ptr<EquiRenderObject>(EquiRenderObject::CreateObject(type)));
  mercator->SetStabilizer(std::make_shared<TestStabilizer>(glm::rotate(glm::mat4(1.0f), 0.5f, glm::vec3(0, 1, 0))));
  mercator->SetStabilizerEnabled(true);
  const cv::Mat out = shown(draw(mercator, f.frame, w, h, false));
  const double yMax = std::log(2 + std::sqrt(3.0));
  auto latitudeRow = [&](double v) {
    const double polar = kPi / 2 - std::atan(std::sinh((v - 0.5) * 2 * yMax));
    return polar / kPi * inH - 0.5;
  };
  // v = 1: latitude 60 degrees, source row 1/6; v = 0.5: the equator.
  EXPECT_NEAR(latitudeRow(1.0) + 0.5, inH / 6.0, 1e-9);
  EXPECT_NEAR(latitudeRow(0.5) + 0.5, inH / 2.0, 1e-9);
  const cv::Mat expected = remapWith(
      f.expected,
      [&](int r, int c) { return cv::Point2f(float((c + 0.5) / w * inW - 0.5), float(latitudeRow(1.0 - (r + 0.5) / h))); },
      w, h);
  EXPECT_LE(MaxRgbDifference(out, expected), kRemapTolerance);
}

// From the centre, a perspective camera at a yaw, a pitch and a field of
// view sees the panorama through a pinhole; the half-turn sphere spreads the
// panorama over the azimuths from 90 to 270 degrees.
TEST_F(EquiObjects, SphereSeenFromItsCentreIsAPinholeView) {
  const int inW = 512, inH = 256, w = 320, h = 240;
  const Frame f = MakeFrame(panorama(inW, inH), "RGB");
  // Looking at azimuth 180 - 30 degrees, inside the half turn too.
  const float fov = float(70 * kPi / 180), yaw = float(30 * kPi / 180), pitch = float(20 * kPi / 180);
  auto pinhole = std::make_shared<Oryol::PerspectiveCamera>(fov, float(w) / h, "view", glm::vec3(0, 1, 0));
  const glm::quat q = glm::angleAxis(yaw, glm::vec3(0, 1, 0)) * glm::angleAxis(pitch, glm::vec3(1, 0, 0));
  pinhole->SetQuaternion(q);
  const struct {
    const char* what;
    int inputEquiType;
    double start, turn;
  } cases[] = {{"full turn", 0, 0.0, 2 * kPi}, {"half turn", 1, kPi / 2, kPi}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto sphere = object(RenderModelType::SPHERE_EQUIRECTANGULAR, 200, 100, c.inputEquiType);
    auto texture = upload(f.frame, false);
    held.push_back(texture);
    ASSERT_TRUE(sphere->UpdateMediaTextures(frameOf({texture}), 0.0));
    const cv::Mat out = drawPass(w, h, Oryol::PassColor(0, 0, 0, 0), pinhole.get());
    const double th = std::tan(fov / 2.0);
    const glm::dmat3 turn(glm::mat3_cast(q));
    cv::Mat mask(h, w, CV_8UC1, cv::Scalar(255));
    const cv::Mat expected = remapWith(
        f.expected,
        [&](int r, int col) {
          const glm::dvec3 ray((2 * (col + 0.5) / w - 1) * th * w / h, (2 * (r + 0.5) / h - 1) * th, -1.0);
          const glm::dvec3 d = turn * ray;
          const cv::Point2f p = sourceOf(d, inW, inH, c.start, c.turn);
          // Outside the half turn nothing is drawn.
          if (p.x < -0.5f || p.x > inW - 0.5f) mask.at<uint8_t>(r, col) = 0;
          return p;
        },
        w, h);
    EXPECT_GT(cv::countNonZero(mask), w * h / 3);
    EXPECT_LE(MaxRgbDifference(out, expected, mask), kRemapTolerance);
    scene->RemoveChild(sphere);
  }
}

// A 3840 x 1920 panorama drawn at 960 x 480 is box filtered (4 x 4 texels a
// pixel): cv::resize with INTER_AREA; drawn at its own size it stays sharp.
TEST_F(EquiObjects, BoxFilteringDownscales) {
  const int w = 3840, h = 1920;
  cv::Mat noise(h, w, CV_8UC3);
  cv::RNG rng(7);
  rng.fill(noise, cv::RNG::UNIFORM, 0, 256);
  const Frame f = MakeFrame(noise, "RGB");
  auto plane = object(RenderModelType::PLANE_EQUIRECTANGULAR);
  const cv::Mat small = shown(draw(plane, f.frame, w / 4, h / 4, false));
  EXPECT_EQ(plane->GetTexFormatParams().boxSize[0], 4.0f);
  cv::Mat area, nearest;
  cv::resize(f.expected, area, cv::Size(w / 4, h / 4), 0, 0, cv::INTER_AREA);
  cv::resize(f.expected, nearest, cv::Size(w / 4, h / 4), 0, 0, cv::INTER_NEAREST);
  EXPECT_LE(MaxRgbDifference(small, area), 3.0);
  EXPECT_GT(MaxRgbDifference(small, nearest), 60.0);
  const cv::Mat full = shown(draw(plane, f.frame, w, h, false));
  EXPECT_EQ(plane->GetTexFormatParams().boxSize[0], 1.0f);
  EXPECT_LE(MaxRgbDifference(full, f.expected), 1.0);
}

}  // namespace
}  // namespace orxrender_test
