/*
 * Smooths an image by fitting, in the window around a pixel, a linear function of a guide image to
 * the source, so that edges of the guide survive. The public functions check channels and sizes,
 * then dispatch picks the element types and runs one of two bodies, for a one-channel or a
 * three-channel guide. Both bodies make two passes of box sums: the first turns window means into
 * coefficients held in a temporary image, the second averages those coefficients and applies them
 * to the guide. Three-channel sources are split and filtered plane by plane.
 */
#include "imageProc/guidedFilter.h"

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <type_traits>
#include <vector>

#include "imageProc/boxFilterCore.h"

namespace rir::imageProc {

namespace {

// Pixels are brought from 0..255 to 0..1 before the fit, so eps is measured against variances on
// that scale: a deviation of 25.5 levels is a variance of 0.01.
constexpr float kInv255 = 1.0f / 255.0f;

template <class T>
void store(T* row, int x, float v) {
  row[x] = cv::saturate_cast<T>(v);
}
// Float output is stored as computed, neither rounded nor clipped, unlike the 8-bit case.
template <>
void store<float>(float* row, int x, float v) {
  row[x] = v;
}

// Calls fn with a null pointer of the element type of an 8-bit or float image.
template <class Fn>
void withType(int depth, const Fn& fn) {
  // The null pointer is never read; it only carries the element type into a generic lambda, which
  // recovers it with decltype. Any depth but CV_8U counts as float, so images must have gone
  // through readable first.
  if (depth == CV_8U) {
    fn(static_cast<const uint8_t*>(nullptr));
  } else {
    fn(static_cast<const float*>(nullptr));
  }
}

// 8-bit and float images are read as they are; others as float copies.
cv::Mat readable(const cv::Mat& m) {
  if (m.depth() == CV_8U || m.depth() == CV_32F) return m;
  cv::Mat f;
  m.convertTo(f, CV_MAKETYPE(CV_32F, m.channels()));
  return f;
}

// The sums hold I, P, I·P and I·I, from which the window's covariance and variance follow as the
// mean of the product less the product of the means.
template <class TS, class TG>
void grayBody(const cv::Mat& src, const cv::Mat& guide, cv::Mat& out, int r, float eps) {
  const int rows = src.rows, cols = src.cols;
  // The divisor is the full window even at the edges, which fits the replicated border: radius 2
  // gives 1/25.
  const float inv = 1.0f / static_cast<float>((2 * r + 1) * (2 * r + 1));
  cv::Mat ab(rows, cols, CV_32FC2);
  boxSums<4>(rows, cols, r, cv::BORDER_REPLICATE,
             [&](int y, float* v) {
               const TS* p = src.ptr<TS>(y);
               const TG* g = guide.ptr<TG>(y);
               for (int x = 0; x < cols; ++x, v += 4) {
                 const float P = static_cast<float>(p[x]) * kInv255, I = static_cast<float>(g[x]) * kInv255;
                 v[0] = I, v[1] = P, v[2] = I * P, v[3] = I * I;
               }
             },
             [&](int y, const float* s) {
               float* o = ab.ptr<float>(y);
               for (int x = 0; x < cols; ++x, s += 4, o += 2) {
                 const float mI = s[0] * inv, mP = s[1] * inv;
                 const float cov = s[2] * inv - mI * mP, var = s[3] * inv - mI * mI;
                 // eps decides what counts as an edge. With cov = var = 0.01 and eps = 0.01, a is
                 // 0.5, half the guide's contrast; where the guide is flat, a is 0 and the result
                 // is the mean of the source. A positive eps also keeps the divisor from being
                 // zero there.
                 const float a = cov / (var + eps);
                 o[0] = a, o[1] = mP - a * mI;
               }
             });
  // The source is used up by the first pass, so out may share its memory. The second pass still
  // needs the guide, and reads g[x] before it writes o[x].
  out.create(rows, cols, src.type());
  boxSums<2>(rows, cols, r, cv::BORDER_REPLICATE,
             [&](int y, float* v) {
               const float* a = ab.ptr<float>(y);
               std::copy(a, a + 2 * cols, v);
             },
             [&](int y, const float* s) {
               const TG* g = guide.ptr<TG>(y);
               TS* o = out.ptr<TS>(y);
               for (int x = 0; x < cols; ++x, s += 2) {
                 // A pixel lies in many windows with different fits, so the means of a and b are
                 // applied, not the pixel's own pair.
                 const float q = s[0] * inv * (static_cast<float>(g[x]) * kInv255) + s[1] * inv;
                 store(o, x, q * 255.0f);
               }
             });
}

// The same two passes with a three-channel guide: a becomes a vector, found by solving a 3 × 3
// system per pixel, and b stays a scalar.
template <class TS, class TG>
void colorBody(const cv::Mat& src, const cv::Mat& guide, cv::Mat& out, int r, float eps) {
  const int rows = src.rows, cols = src.cols;
  const float inv = 1.0f / static_cast<float>((2 * r + 1) * (2 * r + 1));
  cv::Mat ab(rows, cols, CV_32FC4);
  // Means of p, I0..I2, I_c·p, and the six products I_c·I_d.
  boxSums<13>(rows, cols, r, cv::BORDER_REPLICATE,
              [&](int y, float* v) {
                const TS* p = src.ptr<TS>(y);
                const TG* g = guide.ptr<TG>(y);
                for (int x = 0; x < cols; ++x, v += 13, g += 3) {
                  const float P = static_cast<float>(p[x]) * kInv255;
                  const float I0 = static_cast<float>(g[0]) * kInv255, I1 = static_cast<float>(g[1]) * kInv255,
                              I2 = static_cast<float>(g[2]) * kInv255;
                  // The order of these 13 slots is the contract with the second lambda, which
                  // reads them by index.
                  v[0] = P, v[1] = I0, v[2] = I1, v[3] = I2;
                  v[4] = I0 * P, v[5] = I1 * P, v[6] = I2 * P;
                  v[7] = I0 * I0, v[8] = I0 * I1, v[9] = I0 * I2, v[10] = I1 * I1, v[11] = I1 * I2, v[12] = I2 * I2;
                }
              },
              [&](int y, const float* s) {
                float* o = ab.ptr<float>(y);
                for (int x = 0; x < cols; ++x, s += 13, o += 4) {
                  const float mP = s[0] * inv, m0 = s[1] * inv, m1 = s[2] * inv, m2 = s[3] * inv;
                  const float c0 = s[4] * inv - m0 * mP, c1 = s[5] * inv - m1 * mP, c2 = s[6] * inv - m2 * mP;
                  // The covariance matrix is symmetric, so six entries do. eps goes on the
                  // diagonal only: a flat guide leaves eps times the identity, with determinant
                  // eps³ (0.000001 for 0.01), still invertible.
                  const float s00 = s[7] * inv - m0 * m0 + eps, s01 = s[8] * inv - m0 * m1,
                              s02 = s[9] * inv - m0 * m2, s11 = s[10] * inv - m1 * m1 + eps,
                              s12 = s[11] * inv - m1 * m2, s22 = s[12] * inv - m2 * m2 + eps;
                  // Σ⁻¹ by its cofactors.
                  const float i00 = s11 * s22 - s12 * s12, i01 = s02 * s12 - s01 * s22, i02 = s01 * s12 - s02 * s11,
                              i11 = s00 * s22 - s02 * s02, i12 = s01 * s02 - s00 * s12, i22 = s00 * s11 - s01 * s01;
                  const float det = s00 * s11 * s22 + 2.0f * s01 * s12 * s02 - s00 * s12 * s12 - s11 * s02 * s02 -
                                    s22 * s01 * s01;
                  const float id = 1.0f / det;
                  // The inverse is symmetric too, so i01, i02 and i12 serve both halves. The
                  // cofactors are divided by the determinant only here.
                  const float a0 = (c0 * i00 + c1 * i01 + c2 * i02) * id;
                  const float a1 = (c0 * i01 + c1 * i11 + c2 * i12) * id;
                  const float a2 = (c0 * i02 + c1 * i12 + c2 * i22) * id;
                  o[0] = a0, o[1] = a1, o[2] = a2, o[3] = mP - a0 * m0 - a1 * m1 - a2 * m2;
                }
              });
  out.create(rows, cols, src.type());
  boxSums<4>(rows, cols, r, cv::BORDER_REPLICATE,
             [&](int y, float* v) {
               const float* a = ab.ptr<float>(y);
               std::copy(a, a + 4 * cols, v);
             },
             [&](int y, const float* s) {
               const TG* g = guide.ptr<TG>(y);
               TS* o = out.ptr<TS>(y);
               for (int x = 0; x < cols; ++x, s += 4, g += 3) {
                 const float q = s[0] * inv * (static_cast<float>(g[0]) * kInv255) +
                                 s[1] * inv * (static_cast<float>(g[1]) * kInv255) +
                                 s[2] * inv * (static_cast<float>(g[2]) * kInv255) + s[3] * inv;
                 store(o, x, q * 255.0f);
               }
             });
}

// Runs body<TS, TG> on 8-bit or float forms of source and guide; a source of
// another depth is filtered as float and converted back to its type.
template <template <class, class> class Body>
void dispatch(const cv::Mat& srcIn, const cv::Mat& guideIn, cv::Mat& dst, int r, float eps) {
  // These headers keep the input pixels alive even if dst is the same object and gets reallocated
  // below.
  const cv::Mat src = readable(srcIn), guide = readable(guideIn);
  // Only the source's depth decides the output type; converting the guide has no effect on it.
  const bool sameType = src.type() == srcIn.type();
  cv::Mat result;
  withType(src.depth(), [&](auto s) {
    withType(guide.depth(), [&](auto g) {
      using TS = std::remove_const_t<std::remove_pointer_t<decltype(s)>>;
      using TG = std::remove_const_t<std::remove_pointer_t<decltype(g)>>;
      // A converted source is filtered into the float temporary, because dst must end with the
      // caller's type. 16-bit levels above 255 survive, since float results are not clipped before
      // the last conversion.
      Body<TS, TG>::run(src, guide, sameType ? dst : result, r, eps);
    });
  });
  if (!sameType) result.convertTo(dst, srcIn.type());
}

// Class wrappers for the two bodies: a function template cannot be passed as a template template
// argument.
template <class TS, class TG>
struct Gray {
  static void run(const cv::Mat& s, const cv::Mat& g, cv::Mat& o, int r, float eps) { grayBody<TS, TG>(s, g, o, r, eps); }
};
template <class TS, class TG>
struct Color {
  static void run(const cv::Mat& s, const cv::Mat& g, cv::Mat& o, int r, float eps) {
    colorBody<TS, TG>(s, g, o, r, eps);
  }
};

}  // namespace

void guidedFilterGray(const cv::Mat& src, const cv::Mat& guide, cv::Mat& dst, int radius, float eps) {
  // Unsuitable input returns silently and leaves dst as it was.
  if (src.channels() != 1 || guide.channels() != 1 || src.size() != guide.size() || radius < 0) return;
  dispatch<Gray>(src, guide, dst, radius, eps);
}

void guidedFilterColor(const cv::Mat& src, const cv::Mat& guide, cv::Mat& dst, int radius, float eps) {
  if (src.channels() != 1 || guide.channels() != 3) {
    std::cout << "Please input gray scale image as src, and color image as guidance." << std::endl;
    return;
  }
  if (src.size() != guide.size() || radius < 0) return;
  dispatch<Color>(src, guide, dst, radius, eps);
}

void guidedFilter(const cv::Mat& src, const cv::Mat& guide, cv::Mat& dst, int radius, float eps) {
  // A window of one pixel has no variance, so the fit would give a = 0 and b = the source; the
  // copy gets there directly, before any check of the guide.
  if (radius == 0) {
    src.copyTo(dst);
    return;
  }
  const int gc = guide.channels();
  if (src.channels() == 1 && gc == 3) {
    guidedFilterColor(src, guide, dst, radius, eps);
  } else if (src.channels() == 1 && gc == 1) {
    guidedFilterGray(src, guide, dst, radius, eps);
  } else if (src.channels() == 3 && (gc == 1 || gc == 3)) {
    // The planes are filtered independently against the same whole guide. Other channel
    // combinations match no branch and leave dst untouched.
    std::vector<cv::Mat> planes;
    cv::split(src, planes);
    for (cv::Mat& p : planes) {
      // A fresh q per plane keeps the results in separate buffers until the merge.
      cv::Mat q;
      if (gc == 3) {
        guidedFilterColor(p, guide, q, radius, eps);
      } else {
        guidedFilterGray(p, guide, q, radius, eps);
      }
      p = q;
    }
    cv::merge(planes, dst);
  }
}

}  // namespace rir::imageProc
