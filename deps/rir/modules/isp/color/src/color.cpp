/*
 * Recovers highlights, adds vibrance and applies a camera-to-sRGB matrix on interleaved B, G, R
 * images, splitting the rows over threads with ParallelFor. The public entry points check the
 * array first and return a logged error status before any pixel changes. HighlightRecovery then
 * hands over to its CPU form, which blends pixel by pixel, while the DngImageParams form of
 * ConvertCameraRGB2SRGB derives a matrix and passes it to the matrix form, which converts row by
 * row. Each row depends only on itself and on tables or matrices fixed beforehand, so the row
 * ranges need no locking.
 */
#include "isp/color.h"

#include <algorithm>
#include <cmath>

#include <opencv2/core/hal/intrin.hpp>

#include "isp/parallel.h"
#include "llog/llog.h"

namespace rir::isp {

namespace {

// sRGB (D65) to XYZ, rows in R, G, B order.
constexpr float kSrgbToXyz[9] = {0.412453f, 0.357580f, 0.180423f, 0.212671f, 0.715160f,
                                 0.072169f, 0.019334f, 0.119193f, 0.950227f};

// Clamps before the cast, because converting an out-of-range double to uint16_t is undefined.
uint16_t toU16(double v) { return static_cast<uint16_t>(std::clamp(std::nearbyint(v), 0.0, 65535.0)); }

// Splits the pixel into the sum L and two colour differences, p = 2B - R - G and q = sqrt(3)(R -
// G), shrinks p and q together, and rebuilds B, G, R with the same sum. With a = 3000, (B, G, R) =
// (1000, 1000, 4000) gives r = 2/3 and k = 8/9, hence (1111, 1111, 3778), still summing to 6000.
cv::Vec3w highlightBlend(const cv::Vec3w& px, uint16_t a) {
  const uint16_t B = px[0], G = px[1], R = px[2];
  // Green is not tested: a pixel with only green above the limit is returned unchanged.
  if (R <= a && B <= a) return px;
  const float Rc = std::min(a, R), Gc = std::min(a, G), Bc = std::min(a, B);
  float p = 2.0f * B - R - G;
  float q = (float(R) - float(G)) * 1.732058f;
  const float pc = 2.0f * Bc - Rc - Gc;
  const float qc = (Rc - Gc) * 1.732058f;
  // A grey pixel has p = q = 0, which would make the ratio 0 / 0; skipped, it comes back as L / 3
  // in each channel.
  if (!(R == G && G == B)) {
    const float r = std::sqrt((pc * pc + qc * qc) / (p * p + q * q));
    // Clipping never widens the differences, so r lies in 0..1, and k is never below r: r = 0.5
    // gives 0.75, a milder loss of colour than r itself.
    const float k = 1.0f - (1.0f - r) * (1.0f - r);
    p *= k;
    q *= k;
  }
  const float L = float(R) + float(G) + float(B);
  const double blue = double(p) / 3.0 + double(L) / 3.0;
  const float m = L / 3.0f - p / 6.0f;
  const float n = q / 3.464116f;
  return cv::Vec3w(toU16(blue), toU16(m - n), toU16(m + n));
}

// One row of a CV_16UC3 image in place: out_i = 0 + M(i,0)·c0 + M(i,1)·c1 +
// M(i,2)·c2 in single precision, limited to 0..limit (integers, so limiting
// before the rounding to nearest gives what limiting after it would), rounded
// to nearest with ties to even.
void convertRow(uint16_t* px, int cols, const cv::Matx33f& M, float limit) {
  // Shared by both loops: the vector loop takes blocks of 8 pixels and the scalar loop the rest,
  // so 17 columns are two blocks and one single pixel.
  int x = 0;
#if CV_SIMD128
  const cv::v_float32x4 zero = cv::v_setzero_f32(), lim = cv::v_setall_f32(limit);
  cv::v_float32x4 m[9];
  for (int i = 0; i < 9; ++i) m[i] = cv::v_setall_f32(M.val[i]);
  // Widened 16-bit samples are at most 65535, so reading them as signed keeps their value.
  auto toFloat = [](const cv::v_uint32x4& v) { return cv::v_cvt_f32(cv::v_reinterpret_as_s32(v)); };
  for (; x + 8 <= cols; x += 8) {
    cv::v_uint16x8 c[3];
    cv::v_load_deinterleave(px + 3 * x, c[0], c[1], c[2]);
    cv::v_float32x4 lo[3], hi[3];
    for (int j = 0; j < 3; ++j) {
      cv::v_uint32x4 l, h;
      cv::v_expand(c[j], l, h);
      lo[j] = toFloat(l);
      hi[j] = toFloat(h);
    }
    cv::v_uint16x8 out[3];
    for (int i = 0; i < 3; ++i) {
      cv::v_float32x4 a = zero + m[3 * i] * lo[0];
      a = a + m[3 * i + 1] * lo[1];
      a = a + m[3 * i + 2] * lo[2];
      cv::v_float32x4 b = zero + m[3 * i] * hi[0];
      b = b + m[3 * i + 1] * hi[1];
      b = b + m[3 * i + 2] * hi[2];
      a = cv::v_min(cv::v_max(a, zero), lim);
      b = cv::v_min(cv::v_max(b, zero), lim);
      out[i] = cv::v_pack_u(cv::v_round(a), cv::v_round(b));
    }
    cv::v_store_interleave(px + 3 * x, out[0], out[1], out[2]);
  }
#endif
  for (; x < cols; ++x) {
    uint16_t* p = px + 3 * x;
    // All three samples are read before any is written, since the result replaces them in place.
    const float c0 = p[0], c1 = p[1], c2 = p[2];
    for (int i = 0; i < 3; ++i) {
      const float v = 0.0f + M(i, 0) * c0 + M(i, 1) * c1 + M(i, 2) * c2;
      p[i] = static_cast<uint16_t>(cvRound(std::min(std::max(v, 0.0f), limit)));
    }
  }
}

}  // namespace

Status HighlightRecovery(cv::InputArray input, cv::OutputArray output, int32_t clip) {
  if (input.kind() != cv::_InputArray::MAT || output.kind() != cv::_InputArray::MAT) {
    LLOG(VERBOSE) << "only support CPU";
    return Status(kUnsupport);
  }
  const cv::Mat in = input.getMat();
  if (in.empty() || in.dims != 2 || in.total() == 0 || in.type() != CV_16UC3) {
    LLOG(VERBOSE) << "invalid input";
    return Status(kInvalidParam);
  }
  return color::HighlightRecoveryCPU(in, output.getMatRef(), clip);
}

Status Saturation(cv::InputOutputArray image, int32_t amount) {
  if (image.kind() != cv::_InputArray::MAT || image.type() != CV_8UC3 || !image.isContinuous() ||
      image.dims() != 2) {
    LLOG(VERBOSE) << "input should be CV_8UC3";
    return Status(kInvalidParam);
  }
  if (amount == 0) return Status(kOk);
  // Turns the percentage into 128ths, truncated: 50 becomes 64, and anything beyond ±100 is held
  // at ±128.
  const int x = amount > 100    ? 128
                : amount < -100 ? -128
                                : static_cast<int>(amount * 1.28);
  // Weight by saturation: 10 at both ends, rising from s = 10 to a plateau of 32 for 32..49, then
  // falling to 11 at 71.
  uint8_t satTable[128];
  for (int s = 0; s < 128; ++s) {
    satTable[s] = static_cast<uint8_t>(s < 10 ? 10 : s < 32 ? s : s < 50 ? 32 : s < 72 ? 82 - s : 10);
  }
  // Weight by brightness: v itself below 16, 16 up to 183, then a slope down to 0 at 215 and
  // above, which spares bright pixels.
  uint8_t brightTable[256];
  for (int v = 0; v < 256; ++v) {
    brightTable[v] = static_cast<uint8_t>(v < 16 ? v : v < 184 ? 16 : v < 216 ? (216 - v) / 2 : 0);
  }
  cv::Mat& m = image.getMatRef();
  ParallelFor(m.rows, [&](int64_t begin, int64_t end) {
    for (int y = static_cast<int>(begin); y < end; ++y) {
      uint8_t* row = m.ptr<uint8_t>(y);
      for (int i = 0; i < m.cols; ++i) {
        uint8_t* px = row + 3 * i;
        const int mx = std::max({px[0], px[1], px[2]});
        const int mn = std::min({px[0], px[1], px[2]});
        // The + 1 avoids dividing by zero on black and keeps s at 126 or less, inside the
        // 128-entry table.
        const int s = ((mx - mn) * 127) / (mx + 1);
        int v = (px[0] + px[2] + 2 * px[1]) >> 2;
        if (v == 0) v = 1;
        // At most 32 * 16 * 128 = 65536, which is 1.0 after the shift by 16 below. A negative
        // amount makes w negative or zero, so the pixel is skipped.
        const int w = satTable[s] * brightTable[v] * x;
        if (w <= 0) continue;
        for (int c = 0; c < 3; ++c) {
          // The largest channel stays and the others move away from it. At amount 100, (100, 150,
          // 200) has s = 63, v = 150 and w = 19 * 16 * 128 = 38912, and becomes (41, 121, 200).
          if (px[c] != mx) px[c] = static_cast<uint8_t>(std::max(0, px[c] - (((mx - px[c]) * w) >> 16)));
        }
      }
    }
  });
  return Status(kOk);
}

namespace color {

Status HighlightRecoveryCPU(const cv::Mat& input, cv::Mat& output, int32_t clip) {
  const cv::Mat in = input;  // keeps the data when the output is the input and gets reallocated
  output.create(in.size(), in.type());
  if ((in.rows & 1) || (in.cols & 1)) LLOG(VERBOSE) << "odd size";
  const uint16_t a = static_cast<uint16_t>(clip);
  ParallelFor(in.rows, [&](int64_t begin, int64_t end) {
    for (int y = static_cast<int>(begin); y < end; ++y) {
      const cv::Vec3w* s = in.ptr<cv::Vec3w>(y);
      cv::Vec3w* d = output.ptr<cv::Vec3w>(y);
      for (int x = 0; x < in.cols; ++x) d[x] = highlightBlend(s[x], a);
    }
  });
  return Status(kOk);
}

cv::Matx33f CameraRGB2SRGBMatrix(const DngImageParams& params) {
  const cv::Matx33f identity = cv::Matx33f::eye();
  if (!params.hasColorMatrix1) return identity;
  cv::Matx33f M;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      float sum = 0.0f;
      // XYZ to camera times sRGB to XYZ, so M leads from sRGB to camera colours and must be
      // inverted below.
      for (int k = 0; k < 3; ++k) sum += params.colorMatrix1[i * 3 + k] * kSrgbToXyz[k * 3 + j];
      M(i, j) = sum;
    }
    // Rows summing to 1 map equal R, G, B to equal camera values; the inverse keeps this, so
    // neutral pixels stay neutral.
    const float rowSum = M(i, 0) + M(i, 1) + M(i, 2);
    for (int j = 0; j < 3; ++j) M(i, j) /= rowSum;
  }
  // Returning the exact identity lets ConvertCameraRGB2SRGB recognise it and skip the image; a
  // computed inverse could carry rounding.
  if (M == identity) return identity;
  const float det = M(0, 0) * (M(1, 1) * M(2, 2) - M(1, 2) * M(2, 1)) -
                    M(0, 1) * (M(1, 0) * M(2, 2) - M(1, 2) * M(2, 0)) +
                    M(0, 2) * (M(1, 0) * M(2, 1) - M(1, 1) * M(2, 0));
  cv::Matx33f inv = cv::Matx33f::zeros();
  // The inverse is the adjugate over the determinant; a determinant of zero leaves the matrix all
  // zeros.
  if (det != 0.0f) {
    inv(0, 0) = (M(1, 1) * M(2, 2) - M(1, 2) * M(2, 1)) / det;
    inv(0, 1) = (M(0, 2) * M(2, 1) - M(0, 1) * M(2, 2)) / det;
    inv(0, 2) = (M(0, 1) * M(1, 2) - M(0, 2) * M(1, 1)) / det;
    inv(1, 0) = (M(1, 2) * M(2, 0) - M(1, 0) * M(2, 2)) / det;
    inv(1, 1) = (M(0, 0) * M(2, 2) - M(0, 2) * M(2, 0)) / det;
    inv(1, 2) = (M(0, 2) * M(1, 0) - M(0, 0) * M(1, 2)) / det;
    inv(2, 0) = (M(1, 0) * M(2, 1) - M(1, 1) * M(2, 0)) / det;
    inv(2, 1) = (M(0, 1) * M(2, 0) - M(0, 0) * M(2, 1)) / det;
    inv(2, 2) = (M(0, 0) * M(1, 1) - M(0, 1) * M(1, 0)) / det;
  }
  cv::Matx33f bgr;
  for (int i = 0; i < 3; ++i) {
    // Reversing rows and columns turns R, G, B order into B, G, R: entry (0, 0), blue from blue,
    // is inv(2, 2).
    for (int j = 0; j < 3; ++j) bgr(i, j) = inv(2 - i, 2 - j);
  }
  return bgr;
}

Status ConvertCameraRGB2SRGB(cv::Mat& image, int32_t maxValue, const cv::Matx33f& matrix) {
  if (image.empty() || image.dims != 2 || image.total() == 0 || image.type() != CV_16UC3) {
    LLOG(VERBOSE) << "input should be CV_16UC3";
    return Status(kInvalidParam);
  }
  // This return comes before any limiting, so with the identity, samples above maxValue stay as
  // they are.
  if (matrix == cv::Matx33f::eye()) return Status(kOk);
  // Clamping to the integer bounds 0 and the limit before rounding gives the
  // same values as after it.
  const float limit = static_cast<float>(static_cast<uint16_t>(maxValue));
  const cv::Matx33f M = matrix;
  ParallelFor(image.rows, [&](int64_t begin, int64_t end) {
    for (int y = static_cast<int>(begin); y < end; ++y) {
      convertRow(image.ptr<uint16_t>(y), image.cols, M, limit);
    }
  });
  return Status(kOk);
}

Status ConvertCameraRGB2SRGB(cv::Mat& image, int32_t maxValue, const DngImageParams& params) {
  return ConvertCameraRGB2SRGB(image, maxValue, CameraRGB2SRGBMatrix(params));
}

}  // namespace color
}  // namespace rir::isp
