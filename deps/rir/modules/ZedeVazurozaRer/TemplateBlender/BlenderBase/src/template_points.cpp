// Template blender: moving points between the template and other geometries.
#include <cmath>

#include "TemplateBlender/SeamFinder.h"
#include "TemplateBlender/TemplateBlenderImpl.h"
#include "TemplateBlender/template_samplers.h"

namespace cor {

namespace {
// Moves single points onto the template and reads angles for them. Cube-face pixels become a
// direction, are optionally rotated, and end as a template column and row; sampleAngleMap
// interpolates angleMap, including across the wrap column. The points are in template pixels, with
// columns running against the azimuth.
constexpr float kTwoPi = 6.2831855f;
}

void TemplateBlenderImpl::rotateTemplatePoint(float& x, float& y) const {
  rotatePanoramaPoint(x, y, rotationMatrix.ptr<float>(0), directionMap, templateWidth,
                      templateHeight);
}

void TemplateBlenderImpl::cubeFaceToTemplatePoint(float px, float py, int faceSize, int W, int H,
                                                  const cv::Mat& rotation, float& tx, float& ty) {
  const float f = static_cast<float>(faceSize);
  const int row = py < f ? 0 : 1;
  const int col = px < f ? 0 : (px < 2.0f * f ? 1 : 2);
  const float lx = px - static_cast<float>(col) * f;
  const float ly = py - static_cast<float>(row) * f;
  // Takes the pixel centre and widens the face by 1%, so faces overlap slightly: for a face of 500
  // the first pixel gives -0.504, just past the edge at -0.5.
  const float u = ((lx + 0.5f) / f - 0.5f) * 1.01f;
  const float v = ((ly + 0.5f) / f - 0.5f) * 1.01f;
  float X, Y, Z;
  switch (row * 3 + col) {
    case 0:
      X = u, Y = 0.5f, Z = -v;
      break;
    case 1:
      X = -u, Y = -0.5f, Z = -v;
      break;
    case 2:
      X = -v, Y = u, Z = 0.5f;
      break;
    case 3:
      X = v, Y = u, Z = -0.5f;
      break;
    case 4:
      X = -0.5f, Y = u, Z = -v;
      break;
    default:
      X = 0.5f, Y = -u, Z = -v;
      break;
  }
  if (!rotation.empty()) {
    const float* R = rotation.ptr<float>(0);
    const float a = R[0] * X + R[1] * Y + R[2] * Z;
    const float b = R[3] * X + R[4] * Y + R[5] * Z;
    const float c = R[6] * X + R[7] * Y + R[8] * Z;
    X = a, Y = b, Z = c;
  }
  const float n = static_cast<float>(std::sqrt(double(X) * X + double(Y) * Y + double(Z) * Z));
  // The negated Y makes columns run against the azimuth: +X lands on column 0 and +Y on 3W/4.
  double s = std::atan2(-Y / n, X / n) / (2.0 * M_PI);
  if (s < 0) s += 1.0;
  tx = static_cast<float>(W * s);
  ty = static_cast<float>((H - 1) * std::acos(Z / n) / M_PI);
}

cv::Vec2f TemplateBlenderImpl::sampleAngleMap(float x, float y) const {
  const int C = angleMap.cols, R = angleMap.rows;
  cv::Vec2f out(0, 0);
  if (angleMap.empty()) return out;
  // Up to the last column no wrap is involved, so the plain grid sample is enough.
  if (x <= static_cast<float>(C - 1)) {
    tsample::grid<float, 2>(bilinear::viewOf<float>(angleMap, 2), x, y, out.val, 2);
    return out;
  }
  const int gx = static_cast<int>(x);
  const int rx = gx + 1 < C ? gx + 1 : 0;
  const int lx = gx < C ? gx : C - 1;
  const int gy = std::clamp(static_cast<int>(y), 0, R - 1);
  const int by = std::min(gy + 1, R - 1);
  const float fx = x - static_cast<float>(gx), fy = y - static_cast<float>(gy);
  const cv::Vec2f tl = angleMap.at<cv::Vec2f>(gy, lx), tr = angleMap.at<cv::Vec2f>(gy, rx);
  const cv::Vec2f bl = angleMap.at<cv::Vec2f>(by, lx), br = angleMap.at<cv::Vec2f>(by, rx);
  const float wtl = (1 - fx) * (1 - fy), wtr = fx * (1 - fy), wbl = (1 - fx) * fy, wbr = fx * fy;
  // Column 0 holds 2 pi but follows the last column's 2 pi / C, so it has to count as 0. With 1000
  // columns, x = 999.5 then gives 0.0031 instead of about 3.14.
  const float shift = rx == 0 ? kTwoPi : 0.0f;
  out[0] = tl[0] * wtl + tr[0] * wtr + bl[0] * wbl + br[0] * wbr;
  out[1] = tl[1] * wtl + (tr[1] - shift) * wtr + bl[1] * wbl + (br[1] - shift) * wbr;
  return out;
}

// Two power curves meet at 0.5: 0.25 gives about 0.218 and 0.75 about 0.782. t has to lie in 0 to
// 1, as pow gives NaN for a negative base here.
float sCurve(float t) {
  const double e = 1.2000000476837158;
  if (t <= 0.5f) return static_cast<float>(0.5 * std::pow(2.0 * t, e));
  return static_cast<float>(1.0 - 0.5 * std::pow(2.0 * (1.0 - t), e));
}

}  // namespace cor
