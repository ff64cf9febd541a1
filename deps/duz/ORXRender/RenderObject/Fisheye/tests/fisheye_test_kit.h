#pragma once
// Helpers of the fisheye objects' and render models' GL tests: the turn
// from the render frame into the synthetic camera's world, the expected
// picture of a set of directions by cv::remap over the camera's own
// projection, frustum planes in double precision and a pinhole camera from
// the centre.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <opencv2/imgproc.hpp>

#include "CameraModel/FisheyeImageModel.h"
#include "Engine/Base/Camera.h"
#include "synthcam/synth_camera.h"

namespace orxrender_test {

// Render frame to the synthetic camera's world: Rz(180) R(90, x) R(90, y).
inline glm::dmat3 RenderToCameraWorld() {
  return glm::dmat3(glm::rotate(glm::dmat4(1.0), 3.14159265358979323846, glm::dvec3(0, 0, 1))) *
         glm::dmat3(glm::dmat4(orxrender::FisheyeBaseRotation()));
}

// The render-frame direction of panorama point (u, v), v up from the bottom.
inline glm::dvec3 PanoramaDirection(double u, double v) {
  const double pi = 3.14159265358979323846;
  const double a = pi * (1 - v), b = 2 * pi * u;
  return {-std::sin(a) * std::sin(b), std::cos(a), std::sin(a) * std::cos(b)};
}

// Degrees between a direction and -z (the axis of lens 0).
inline double AngleFromMinusZ(const glm::dvec3& d) {
  return std::acos(std::clamp(-glm::normalize(d).z, -1.0, 1.0)) * 180.0 / 3.14159265358979323846;
}

// The expected picture of directions: per pixel the direction (render
// frame), the lens the pixel must come from (by the seam weight) and the
// pixel of that lens by synthcam; `mask` marks the pixels compared (the lens
// sees the direction, outside +-band degrees of the seam, within
// +-maxLatitude).
struct LensExpected {
  cv::Mat picture;
  cv::Mat mask;
};

inline LensExpected ExpectedOfLenses(const synthcam::SynthCamera& cam, const cv::Mat& frameRgba, int w, int h,
                                     double band, const std::function<glm::dvec3(int r, int c)>& direction,
                                     double maxLatitude = 70.0) {
  const double deg = 3.14159265358979323846 / 180.0;
  const glm::dmat3 world = RenderToCameraWorld();
  cv::Mat mapX(h, w, CV_32F, cv::Scalar(-1)), mapY(h, w, CV_32F, cv::Scalar(-1));
  LensExpected e;
  e.mask = cv::Mat(h, w, CV_8U, cv::Scalar(0));
  for (int r = 0; r < h; r++) {
    for (int c = 0; c < w; c++) {
      const glm::dvec3 d = glm::normalize(direction(r, c));
      const double a = AngleFromMinusZ(d);
      const int lens = a < 90.0 ? 0 : 1;
      const glm::dvec3 wd = world * d;
      const auto p = cam.Project(lens, cv::Vec3d(wd.x, wd.y, wd.z), 0);
      if (!p) continue;
      mapX.at<float>(r, c) = float(p->x);
      mapY.at<float>(r, c) = float(p->y);
      const bool inBand = std::abs(a - 90.0) < band;
      const bool polar = std::abs(d.y) > std::sin(maxLatitude * deg);
      e.mask.at<uint8_t>(r, c) = !inBand && !polar ? 255 : 0;
    }
  }
  cv::remap(frameRgba, e.picture, mapX, mapY, cv::INTER_LINEAR, cv::BORDER_CONSTANT);
  return e;
}

// Gribb-Hartmann planes of a matrix, normalised; a point p is inside plane
// q when dot(q.xyz, p) + q.w >= 0.
inline std::vector<glm::dvec4> FrustumPlanes(const glm::dmat4& m) {
  std::vector<glm::dvec4> out;
  const glm::dvec4 r0(m[0][0], m[1][0], m[2][0], m[3][0]), r1(m[0][1], m[1][1], m[2][1], m[3][1]),
      r2(m[0][2], m[1][2], m[2][2], m[3][2]), r3(m[0][3], m[1][3], m[2][3], m[3][3]);
  for (const glm::dvec4& p : {r3 + r2, r3 - r2, r3 + r0, r3 - r0, r3 - r1, r3 + r1}) {
    out.push_back(p / glm::length(glm::dvec3(p)));
  }
  return out;
}

// Yaw about y, then pitch about x (degrees).
inline glm::quat YawPitch(double yawDegrees, double pitchDegrees) {
  const double d = 3.14159265358979323846 / 180.0;
  return glm::angleAxis(float(yawDegrees * d), glm::vec3(0, 1, 0)) *
         glm::angleAxis(float(pitchDegrees * d), glm::vec3(1, 0, 0));
}

// A perspective camera at the centre with a vertical field of view in
// degrees, the aspect of w x h and an orientation.
inline std::shared_ptr<Oryol::PerspectiveCamera> Pinhole(float fovDegrees, int w, int h, const glm::quat& q) {
  auto p = std::make_shared<Oryol::PerspectiveCamera>(float(fovDegrees * 3.14159265358979323846 / 180.0),
                                                      float(w) / float(h), "view", glm::vec3(0, 1, 0));
  p->SetQuaternion(q);
  return p;
}

}  // namespace orxrender_test
