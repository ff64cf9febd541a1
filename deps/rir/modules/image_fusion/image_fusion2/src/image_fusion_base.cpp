/*
 * Holds the geometry and the ratio map steps that the fusion back ends share. A panorama is turned
 * through precomputed lookup maps, widened with wrapped columns and, once fused, folded back to
 * its own width; the ratio of fused to unfused pixels then becomes a gain map for each image.
 * Those maps are blurred, faded to 1, turned back and evened out at their left and right borders,
 * in that order. The lookup maps count columns from the padded copy that RotateImage makes, so the
 * two must change together.
 */
#include "rir/image_fusion_base.h"

#include <cmath>

#include <opencv2/imgproc.hpp>

#include "llog/llog.h"

namespace rir {
namespace {

constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 6.2831855f;

// Wrapped columns around an image: `left` copies of its last columns before
// it, `right` copies of its first columns after it.
void padWrapped(const cv::Mat& image, int left, int right, cv::Mat& out) {
  // Neither margin may exceed image.cols, or the source rectangles leave the image. Creating out
  // may drop its old buffer, so out must not be the same Mat as image.
  out.create(image.rows, image.cols + left + right, image.type());
  image.copyTo(out(cv::Rect(left, 0, image.cols, image.rows)));
  if (left > 0) image(cv::Rect(image.cols - left, 0, left, image.rows)).copyTo(out(cv::Rect(0, 0, left, image.rows)));
  if (right > 0) {
    image(cv::Rect(0, 0, right, image.rows)).copyTo(out(cv::Rect(left + image.cols, 0, right, image.rows)));
  }
}

// For each output pixel, takes its direction on the unit sphere, turns it by R and converts the
// result back to the column and row to sample from. Output rows span the polar angle from 0 and
// columns the full circle, so the maps run from output to source, as cv::remap expects.
template <class Write>
void forEachTurnedDirection(float a, float b, float c, cv::Size size, bool guardPolar, const Write& write) {
  const cv::Matx33f R = ImageFusionBase::GetRotationMatrix(a, b, c);
  const int W = size.width, H = size.height;
  for (int i = 0; i < H; ++i) {
    const float theta = static_cast<float>(i) * kPi / static_cast<float>(H);
    const float st = std::sin(theta), ct = std::cos(theta);
    for (int j = 0; j < W; ++j) {
      const float phi = static_cast<float>(j) * kTwoPi / static_cast<float>(W);
      const float x = st * std::cos(phi), y = st * std::sin(phi), z = ct;
      const float xr = R(0, 0) * x + R(0, 1) * y + R(0, 2) * z;
      const float yr = R(1, 0) * x + R(1, 1) * y + R(1, 2) * z;
      const float zr = R(2, 0) * x + R(2, 1) * y + R(2, 2) * z;
      const float thetaR = guardPolar ? std::acos(zr / std::sqrt(xr * xr + yr * yr + zr * zr + 1e-10f)) : std::acos(zr);
      // At a pole xr and yr can both be 0; the small term makes the quotient 0 instead of 0/0,
      // which would put a NaN in the map.
      float phiR = std::acos(xr / std::sqrt(xr * xr + yr * yr + 1e-10f));
      // acos covers only half the circle, so a negative yr selects the other half: for a direction
      // at 270 degrees it yields 90, and 360 - 90 restores 270.
      if (yr < 0) phiR = kTwoPi - phiR;
      // The added 1 skips the wrapped column that RotateImage puts in front. With W = 200, phiR =
      // pi gives 100 + 1 = 101, and the clamp limits the result to 200, inside the 202 padded
      // columns.
      const float mx = std::min(static_cast<float>(W) * phiR / kPi * 0.5f, static_cast<float>(W - 1)) + 1.0f;
      const float my = std::min(static_cast<float>(H - 1) * thetaR / kPi, static_cast<float>(H - 1));
      write(i, j, mx, my);
    }
  }
}

}  // namespace

// The product acts on column vectors, so c is applied first, then b, then a. With only b at a
// quarter turn, (x, y, z) becomes (z, y, -x): the top row samples the horizon at column 0, and the
// middle row samples the two meridians at a quarter and three quarters of the width. Negating b
// alone gives the inverse turn.
cv::Matx33f ImageFusionBase::GetRotationMatrix(float a, float b, float c) {
  cv::Matx33f rx = cv::Matx33f::eye(), ry = cv::Matx33f::eye(), rz = cv::Matx33f::eye();
  rx(1, 1) = std::cos(a);
  rx(1, 2) = std::sin(a);
  rx(2, 1) = -std::sin(a);
  rx(2, 2) = std::cos(a);
  ry(0, 0) = std::cos(b);
  ry(0, 2) = std::sin(b);
  ry(2, 0) = -std::sin(b);
  ry(2, 2) = std::cos(b);
  rz(0, 0) = std::cos(c);
  rz(0, 1) = std::sin(c);
  rz(1, 0) = -std::sin(c);
  rz(1, 1) = std::cos(c);
  return rx * ry * rz;
}

void ImageFusionBase::InitRotationMaps(float a, float b, float c, cv::Size size, cv::Mat& mapX, cv::Mat& mapY) {
  mapX = cv::Mat::zeros(size.height, size.width, CV_32FC1);
  mapY = cv::Mat::zeros(size.height, size.width, CV_32FC1);
  forEachTurnedDirection(a, b, c, size, false, [&](int i, int j, float x, float y) {
    mapX.at<float>(i, j) = x;
    mapY.at<float>(i, j) = y;
  });
}

void ImageFusionBase::InitRotationMapInterleaved(float a, float b, float c, cv::Size size, cv::Mat& map) {
  map = cv::Mat::zeros(size.height, size.width, CV_32FC2);
  forEachTurnedDirection(a, b, c, size, true,
                         [&](int i, int j, float x, float y) { map.at<cv::Vec2f>(i, j) = {x, y}; });
}

// One wrapped column on each side lets bilinear sampling cross the left and right border without a
// gap. The maps must come from the functions above, whose columns include that offset. The output
// keeps the type of the image, so this serves 8-bit panoramas and float ratio maps alike.
void ImageFusionBase::RotateImage(const cv::Mat& image, const cv::Mat& mapX, const cv::Mat& mapY, cv::Mat& out) {
  cv::Mat padded;
  padWrapped(image, 1, 1, padded);
  cv::remap(padded, out, mapX, mapY, cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar::all(0));
}

void ImageFusionBase::RotateImageInPlace(cv::Mat& image, const cv::Mat& mapX, const cv::Mat& mapY) {
  cv::Mat out;
  RotateImage(image, mapX, mapY, out);
  // Only this header moves to the new buffer; other headers on the old one still see the unturned
  // pixels.
  image = out;
}

void ImageFusionBase::ExtendImage(const cv::Mat& image, float ratio, cv::Mat& out) {
  // Truncated to whole columns: a width of 200 at ratio 0.1 gains 20 on each side and becomes 240.
  const int e = static_cast<int>(static_cast<float>(image.cols) * ratio);
  // With a shared buffer the padding would overwrite its own source, so it goes to a separate Mat
  // first.
  if (out.data == image.data) {
    cv::Mat fresh;
    padWrapped(image, e, e, fresh);
    out = fresh;
    return;
  }
  padWrapped(image, e, e, out);
}

void ImageFusionBase::ExtendImageInPlace(cv::Mat& image) { ExtendImage(image, 0.1f, image); }

void ImageFusionBase::CropExtendedImage(const cv::Mat& extended, cv::Mat& out) {
  // The width before widening is not passed in but taken as twice the rows, so the panorama must
  // be 2:1. For 240 x 100 that gives Wc = 200 and e = 20.
  const int rows = extended.rows, Wc = 2 * rows, e = (extended.cols - Wc) / 2;
  const int ch = extended.channels();
  // The left margin L repeats the panorama's last columns and the right margin M its first, so M
  // is blended into the left end below and L into the right end.
  const cv::Mat L = extended(cv::Rect(0, 0, e, rows)).clone();
  const cv::Mat M = extended(cv::Rect(extended.cols - e, 0, e, rows)).clone();
  extended(cv::Rect(e, 0, Wc, rows)).copyTo(out);
  if (e <= 0) return;
  for (int y = 0; y < rows; ++y) {
    uint8_t* o = out.ptr<uint8_t>(y);
    const uint8_t* m = M.ptr<uint8_t>(y);
    const uint8_t* l = L.ptr<uint8_t>(y);
    for (int j = 0; j < e; ++j) {
      // The pixel's own weight rises from one half at the border towards 1 further in. With e =
      // 20, column 0 gets 0.5 and column 19 gets 0.975, so the two ends meet without a step where
      // the panorama closes.
      const float w = static_cast<float>(j) / static_cast<float>(2 * e) + 0.5f;
      for (int k = 0; k < ch; ++k) {
        uint8_t& v = o[j * ch + k];
        v = static_cast<uint8_t>(static_cast<int>(m[j * ch + k] * (1 - w) + v * w));
      }
    }
    for (int j = Wc - e; j < Wc; ++j) {
      const int off = j - (Wc - e);
      const float w = 1.0f - static_cast<float>(off) / static_cast<float>(2 * e);
      for (int k = 0; k < ch; ++k) {
        uint8_t& v = o[j * ch + k];
        v = static_cast<uint8_t>(static_cast<int>(l[off * ch + k] * (1 - w) + v * w));
      }
    }
  }
}

void ImageFusionBase::CropExtendedImageInPlace(cv::Mat& extended) {
  cv::Mat out;
  CropExtendedImage(extended, out);
  extended = out;
}

namespace {

// (f + 255) / (v + 255) over `n` values.
inline void ratioRow(const uint8_t* f, const uint8_t* v, float* out, int n) {
  // The offset keeps the divisor above zero and the ratio within 0.5 .. 2: f = 0 over v = 255
  // gives 255 / 510, and f = 255 over v = 0 gives 510 / 255.
  for (int k = 0; k < n; ++k) out[k] = (static_cast<float>(f[k]) + 255.0f) / (static_cast<float>(v[k]) + 255.0f);
}

}  // namespace

void ImageFusionBase::CalcRatioMaps(const cv::Mat& a, const cv::Mat& b, const cv::Mat& fused, cv::Mat& map1,
                                    cv::Mat& map2) {
  calcRatioMaps(a, b, fused, fused, map1, map2, false);
}

void ImageFusionBase::CalcRatioMapsTwoFused(const cv::Mat& a, const cv::Mat& b, const cv::Mat& fused1,
                                            const cv::Mat& fused2, cv::Mat& map1, cv::Mat& map2) {
  calcRatioMaps(a, b, fused1, fused2, map1, map2, true);
}

void ImageFusionBase::calcRatioMaps(const cv::Mat& a, const cv::Mat& b, const cv::Mat& fused1,
                                    const cv::Mat& fused2, cv::Mat& map1, cv::Mat& map2, bool ceil) {
  calcRatioMap(false, a, fused1, map1, ceil);
  calcRatioMap(true, b, fused2, map2, ceil);
}

// Image and fused must agree in size and channels, as the row length n comes from the image and
// indexes both. With 100 rows, map 1 computes rows 0 to 49 and repeats row 49 below; map 2
// computes rows 50 to 99 and repeats row 50 above. The blur that follows thus meets no jump at the
// seam.
void ImageFusionBase::calcRatioMap(bool lower, const cv::Mat& image, const cv::Mat& fused, cv::Mat& map, bool ceil) {
  map = cv::Mat::zeros(fused.size(), CV_32FC(fused.channels()));
  const int h = image.rows / 2, n = image.cols * image.channels();
  const bool odd = image.rows % 2 == 1;
  // Map 1 takes the rows above h, map 2 those from h on; the other half
  // repeats the row beside the seam.
  const int from = lower ? h : 0, seamRow = lower ? h : h - 1, copyFrom = lower ? 0 : h;
  const int64_t values = int64_t(h) * n;
  runOnPool(
      h, values,
      [&](int64_t begin, int64_t end) {
        for (int i = static_cast<int>(begin); i < end; ++i)
          ratioRow(fused.ptr<uint8_t>(i + from), image.ptr<uint8_t>(i + from), map.ptr<float>(i + from), n);
      },
      ceil);
  // A separate pass, because it copies the seam row that the first pass fills.
  runOnPool(
      h, values,
      [&](int64_t begin, int64_t end) {
        for (int i = static_cast<int>(begin); i < end; ++i) map.row(seamRow).copyTo(map.row(i + copyFrom));
      },
      ceil);
  // An odd height leaves one row below 2h: it belongs to the lower half, as
  // the rows from h on (a ratio of 0 there would turn the pixels black).
  if (odd && h > 0) {
    const int last = image.rows - 1;
    if (lower) {
      ratioRow(fused.ptr<uint8_t>(last), image.ptr<uint8_t>(last), map.ptr<float>(last), n);
    } else {
      map.row(h - 1).copyTo(map.row(last));
    }
  }
}

Status ImageFusionBase::CheckPair(bool ready, int32_t width, int32_t height, const cv::Mat& left,
                                  const cv::Mat& right) {
  // Readiness comes first, since the expected size means nothing before Init; the first failing
  // check decides the returned message.
  if (!ready) {
    LLOG(ERROR) << "image fusion: GetRatioMap before Init";
    return Status(kUninited, "not inited");
  }
  if (left.empty() || right.empty()) {
    LLOG(ERROR) << "input image empty";
    return Status(kInvalidParam, "input image empty");
  }
  const cv::Size size(width, height);
  if (left.size() != size || right.size() != size) {
    LLOG(ERROR) << "input image size invalid";
    return Status(kInvalidParam, "input image size invalid");
  }
  if (left.type() != CV_8UC3 || right.type() != CV_8UC3) {
    LLOG(ERROR) << "input image channel invalid";
    return Status(kInvalidParam, "input image channel invalid");
  }
  return Status(kOk);
}

void ImageFusionBase::WrapAroundBlur(cv::Size window, cv::Mat& image) {
  // An odd window reaches this many columns to each side, so one wrapped column is enough for the
  // 3 x 11 blur of the ratio maps.
  const int b = window.width / 2;
  // Kept between calls: a map of a 3840 x 1920 frame pads to 88 MB, whose
  // fresh pages would cost more than the blur.
  thread_local cv::Mat padded;
  padWrapped(image, b, b, padded);
  // The core of the padded copy blurred straight into the image: the filter
  // reads the wrapped columns beside the region, and reflects at the top and
  // bottom, where the copy has no rows.
  cv::blur(padded(cv::Rect(b, 0, image.cols, image.rows)), image, window, cv::Point(-1, -1),
           cv::BORDER_REFLECT_101);
}

void ImageFusionBase::FadeRatioMapPoles(cv::Mat& map1, cv::Mat& map2) {
  const int e = static_cast<int>(0.25f * static_cast<float>(map1.rows));
  fadeRatioMapPole(false, e, map1);
  fadeRatioMapPole(true, e, map2);
}

void ImageFusionBase::fadeRatioMapPole(bool lower, int e, cv::Mat& map) {
  const int n = map.cols * map.channels();
  runOnPool(e, int64_t(e) * n, [&](int64_t begin, int64_t end) {
    for (int i = static_cast<int>(begin); i < end; ++i) {
      // The ratio is mixed with 1, meaning no change: the outermost row becomes exactly 1 and the
      // effect ends at row e. With e = 25, row 5 has x = 0.2, so a ratio of 1.5 becomes 0.3 + 0.8
      // = 1.1.
      const float x = static_cast<float>(i) / static_cast<float>(e);
      float* r = map.ptr<float>(lower ? map.rows - 1 - i : i);
      for (int k = 0; k < n; ++k) r[k] = x * r[k] + (1 - x);
    }
  });
}

void ImageFusionBase::BalanceRatioMapBorders(cv::Mat& map) {
  const int cols = map.cols, ch = map.channels();
  const int e = static_cast<int>(0.1f * static_cast<float>(cols));
  if (e <= 0) return;
  runOnPool(map.rows, 2 * int64_t(map.rows) * e * ch, [&](int64_t begin, int64_t end) {
    for (int y = static_cast<int>(begin); y < end; ++y) {
      float* row = map.ptr<float>(y);
      for (int k = 0; k < ch; ++k) {
        // Both border values are read before the loop scales them, and the lower bound keeps the
        // divisions by d and g finite.
        const float d = std::max(row[k], 1e-6f), g = std::max(row[(cols - 1) * ch + k], 1e-6f);
        const float m = (d + g) * 0.5f;
        for (int j = 0; j < e; ++j) {
          const float t = static_cast<float>(j) / static_cast<float>(e);
          // The gain runs from m / d at the border to 1 at column e. For borders of 0.8 and 1.2
          // the mean is 1, so the gains start at 1.25 and 0.833 and both borders become 1.
          row[j * ch + k] *= (1 - m / d) * t + m / d;
          row[(cols - 1 - j) * ch + k] *= (1 - m / g) * t + m / g;
        }
      }
    }
  });
}

// The order matters: the seam and the poles are whole rows only in the turned frame, so the blur
// and the fade come before the turn back, while the border balance concerns the columns of the
// final map and comes last.
void ImageFusionBase::shapeRatioMap(bool lower, int fadeRows, cv::Mat& map, const cv::Mat& invMapX,
                                    const cv::Mat& invMapY) {
  WrapAroundBlur(cv::Size(3, 11), map);
  fadeRatioMapPole(lower, fadeRows, map);
  RotateImageInPlace(map, invMapX, invMapY);
  BalanceRatioMapBorders(map);
}

void ImageFusionBase::ShapeRatioMaps(cv::Mat& map1, cv::Mat& map2, const cv::Mat& invMapX, const cv::Mat& invMapY) {
  // Taken before either task starts, because the upper one rebinds map1 while the lower one also
  // needs this number.
  const int e = static_cast<int>(0.25f * static_cast<float>(map1.rows));
  const auto upper = [&] { shapeRatioMap(false, e, map1, invMapX, invMapY); };
  const auto lower = [&] { shapeRatioMap(true, e, map2, invMapX, invMapY); };
  runForBothMaps(map1, upper, lower);
}

void ImageFusionBase::FinishTwoFused(const cv::Mat& a, const cv::Mat& b, const cv::Mat& folded1,
                                     const cv::Mat& folded2, const cv::Mat& invMapX, const cv::Mat& invMapY,
                                     cv::OutputArray map1, cv::OutputArray map2) {
  cv::Mat m1, m2;
  // (Map 1's rows fix the pole fade of both, as ShapeRatioMaps.)
  const int e = static_cast<int>(0.25f * static_cast<float>(folded1.rows));
  // Each task carries one map from ratio to final shape and writes only its own Mat; the inverse
  // maps are shared but only read.
  const auto upper = [&] {
    calcRatioMap(false, a, folded1, m1, true);
    shapeRatioMap(false, e, m1, invMapX, invMapY);
  };
  const auto lower = [&] {
    calcRatioMap(true, b, folded2, m2, true);
    shapeRatioMap(true, e, m2, invMapX, invMapY);
  };
  runForBothMaps(folded1, upper, lower);
  // The caller's outputs are assigned only after the work on both maps.
  map1.assign(m1);
  map2.assign(m2);
}

}  // namespace rir
