// The template blender's plain weighted blend worked out per pixel in double
// precision and rounded to nearest, and the measures a planned panorama is
// held to against it (largest difference, PSNR, mean signed difference).
//
// Per output pixel (i, j): the template point (j·W/cols, i·(H − 1)/(rows − 1))
// (turned by the rotation of a rotated blend; of a cube-face layout, the
// direction of the pixel's face point, turned, on the template grid),
// its cell (columns wrap, rows clamp), the lenses the cell's coverage bytes
// name with an interpolated weight above zero, each lens's interpolated map
// entry scaled to its image and clamped to it (a position that is not a
// number goes to the last column or row, as the sampler's clamp sends it), a
// bilinear sample there with no rounding, the weighted mean of the samples,
// rounded to nearest. Nothing of it is shared with the blender's code.
#pragma once

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include <opencv2/core.hpp>

#include "TemplateBlender/TemplateBlenderImpl.h"

namespace cor::blendref {

struct Cell {
  int i0, i1;
  double a;  // weight of i0
};

inline Cell clampCell(double v, int n) {
  const double last = n - 1;
  if (!(v < last)) v = last;
  if (!(v > 0.0)) v = 0.0;
  Cell c;
  c.i0 = static_cast<int>(v);
  c.i1 = std::min(c.i0 + 1, n - 1);
  c.a = 1.0 - (v - c.i0);
  return c;
}

inline Cell wrapCell(double v, int n) {
  if (v < 0.0) v = std::fmod(v, n) + n;
  if (v >= n) v = std::fmod(v, n);
  if (!(v >= 0.0 && v < n)) v = 0.0;
  Cell c;
  c.i0 = static_cast<int>(v);
  c.i1 = c.i0 + 1 < n ? c.i0 + 1 : 0;
  c.a = 1.0 - (v - c.i0);
  return c;
}

template <class T>
double at(const cv::Mat& m, int row, int col, int ch, int cn) {
  return static_cast<double>(m.ptr<T>(row)[col * cn + ch]);
}

// The bilinear value of channel ch from value(row, col, ch), in double.
template <class Value>
double bilinearOf(Value&& value, const Cell& cx, const Cell& cy, int ch) {
  const double top = cx.a * value(cy.i0, cx.i0, ch) + (1.0 - cx.a) * value(cy.i0, cx.i1, ch);
  const double bot = cx.a * value(cy.i1, cx.i0, ch) + (1.0 - cx.a) * value(cy.i1, cx.i1, ch);
  return cy.a * top + (1.0 - cy.a) * bot;
}

template <class T>
double bilinear(const cv::Mat& m, const Cell& cx, const Cell& cy, int ch, int cn) {
  return bilinearOf([&](int row, int col, int c) { return at<T>(m, row, col, c, cn); }, cx, cy, ch);
}

// A rotated blend's template point: the direction map sampled at the output
// grid's point (columns wrap, rows clamp), turned by R (row-major 3 × 3) and
// mapped back to the W × H grid (longitude 0 at column 0, falling eastwards;
// the zenith at row 0).
inline void turnPoint(const TemplateBlenderImpl& t, const double R[9], double& x, double& y) {
  const int W = t.templateWidth, H = t.templateHeight;
  const Cell cx = wrapCell(x, W), cy = clampCell(y, H);
  double d[3];
  const auto direction = [&](int row, int col, int c) {
    float v[3];
    t.directionMap.at(row, col, v);
    return static_cast<double>(v[c]);
  };
  for (int c = 0; c < 3; ++c) d[c] = bilinearOf(direction, cx, cy, c);
  const double X = R[0] * d[0] + R[1] * d[1] + R[2] * d[2];
  const double Y = R[3] * d[0] + R[4] * d[1] + R[5] * d[2];
  const double Z = R[6] * d[0] + R[7] * d[1] + R[8] * d[2];
  const double n = std::sqrt(X * X + Y * Y + Z * Z);
  const double twoPi = 2.0 * M_PI;
  const double lon = std::fmod(std::atan2(Y / n, X / n) + twoPi, twoPi);
  x = (twoPi - lon) / twoPi * W;
  y = std::acos(std::clamp(Z / n, -1.0, 1.0)) / M_PI * (H - 1);
}

// A cube layout's template point: 3 × 2 faces of side f = cols / 3, the
// pixel's centre on its face 1 % beyond the face's edges (the overscan is
// the single-precision 1.01), the face's direction (faces +Y, −Y, +Z along
// the top row, −Z, −X, +X along the bottom one), turned by R when `turned`,
// as longitude (column 0 at +X, falling eastwards, W columns) and polar
// angle (rows 0 … H − 1).
inline void cubePoint(int j, int i, int cols, int W, int H, const double R[9], bool turned,
                      double& x, double& y) {
  const int face = cols / 3;
  const double f = face;
  const int row = i < face ? 0 : 1;
  const int col = j < face ? 0 : (j < 2 * face ? 1 : 2);
  const double overscan = static_cast<double>(1.01f);
  const double u = ((j - col * f + 0.5) / f - 0.5) * overscan;
  const double v = ((i - row * f + 0.5) / f - 0.5) * overscan;
  double d[3];
  switch (row * 3 + col) {
    case 0: d[0] = u, d[1] = 0.5, d[2] = -v; break;
    case 1: d[0] = -u, d[1] = -0.5, d[2] = -v; break;
    case 2: d[0] = -v, d[1] = u, d[2] = 0.5; break;
    case 3: d[0] = v, d[1] = u, d[2] = -0.5; break;
    case 4: d[0] = -0.5, d[1] = u, d[2] = -v; break;
    default: d[0] = 0.5, d[1] = -u, d[2] = -v; break;
  }
  double X = d[0], Y = d[1], Z = d[2];
  if (turned) {
    X = R[0] * d[0] + R[1] * d[1] + R[2] * d[2];
    Y = R[3] * d[0] + R[4] * d[1] + R[5] * d[2];
    Z = R[6] * d[0] + R[7] * d[1] + R[8] * d[2];
  }
  const double n = std::sqrt(X * X + Y * Y + Z * Z);
  double s = std::atan2(-Y / n, X / n) / (2.0 * M_PI);
  if (s < 0.0) s += 1.0;
  x = W * s;
  y = (H - 1) * std::acos(std::clamp(Z / n, -1.0, 1.0)) / M_PI;
}

// The blend of one plane: lens images (one per lens, of one type) into an
// output of `size`, from the template data of `t`.
// A gain blend's extras: per-lens gains (a stack of count·H × W, CV_32FC3)
// read at the template point, each lens's sample times its gains; and a
// logo by its opacity (8-bit) over the template rows of its strip (from
// (1 − 2·rows/cols)·H down, the logo's columns across the template's width),
// its two samples cut to whole levels, read at the template point (turned
// or of the cube face: the logo stays put in the template).
struct Extras {
  cv::Mat gains, logo, logoAlpha;
};

// The output's layout: the panorama grid, or the cube faces.
enum class Layout { Panorama, Cube };

inline cv::Mat exactBlend(const TemplateBlenderImpl& t, const std::vector<cv::Mat>& lens,
                          cv::Size size, const cv::Mat& rotation = cv::Mat(),
                          const Extras& extras = {}, Layout layout = Layout::Panorama) {
  double R[9] = {};
  const bool turned = !rotation.empty();
  for (int e = 0; turned && e < 9; ++e) R[e] = rotation.at<float>(e / 3, e % 3);
  const int type = lens[0].type(), cn = lens[0].channels();
  const bool wide = lens[0].depth() == CV_16U;
  const double top = wide ? 65535.0 : 255.0;
  const int W = t.templateWidth, H = t.templateHeight, count = t.lensCount;
  cv::Mat out(size, type, cv::Scalar::all(0));
  const double xStep = static_cast<double>(W) / size.width;
  const double yStep = size.height > 1 ? static_cast<double>(H - 1) / (size.height - 1) : 0.0;
  cv::parallel_for_(cv::Range(0, size.height), [&](const cv::Range& rows) {
    std::vector<double> acc(static_cast<size_t>(cn));
    for (int i = rows.start; i < rows.end; ++i) {
      for (int j = 0; j < size.width; ++j) {
        double px = j * xStep, py = i * yStep;
        if (layout == Layout::Cube)
          cubePoint(j, i, size.width, W, H, R, turned, px, py);
        else if (turned)
          turnPoint(t, R, px, py);
        const Cell cy = clampCell(py, H);
        const Cell cx = wrapCell(px, W);
        const unsigned bits = t.coverageIndex.at<uint8_t>(cy.i0, cx.i0) |
                              t.coverageIndex.at<uint8_t>(cy.i0, cx.i1) |
                              t.coverageIndex.at<uint8_t>(cy.i1, cx.i0) |
                              t.coverageIndex.at<uint8_t>(cy.i1, cx.i1);
        std::fill(acc.begin(), acc.end(), 0.0);
        double wsum = 0.0;
        for (int k = 0; k < count && k < static_cast<int>(lens.size()); ++k) {
          if (!((bits >> k) & 1u)) continue;
          auto sample = [&](const cv::Mat& m, int ch, int mcn) {
            auto rowOf = [&](const Cell& c) {
              Cell r = c;
              r.i0 += k * H;
              r.i1 += k * H;
              return r;
            };
            return bilinear<float>(m, cx, rowOf(cy), ch, mcn);
          };
          const double w = sample(t.lensWeights, 0, 1);
          if (!(w > 0.0)) continue;
          const cv::Mat& img = lens[static_cast<size_t>(k)];
          const Cell lx = clampCell(sample(t.lensMaps, 0, 2) * img.cols, img.cols);
          const Cell ly = clampCell(sample(t.lensMaps, 1, 2) * img.rows, img.rows);
          for (int ch = 0; ch < cn; ++ch) {
            const double v = wide ? bilinear<uint16_t>(img, lx, ly, ch, cn)
                                  : bilinear<uint8_t>(img, lx, ly, ch, cn);
            const double g =
                extras.gains.empty() ? 1.0 : sample(extras.gains, ch, 3);
            acc[static_cast<size_t>(ch)] += v * w * g;
          }
          wsum += w;
        }
        double opacity = 0.0;
        std::vector<double> L(static_cast<size_t>(cn), 0.0);
        if (!extras.logo.empty()) {
          const cv::Mat& lg = extras.logo;
          const double scale = static_cast<double>(lg.cols) / W;
          // The strip starts where the blender places it, in single
          // precision (a row may fall either side of it otherwise).
          const float frac = static_cast<float>(lg.rows) / (static_cast<float>(lg.cols) * 0.5f);
          const double start = (1.0f - frac) * static_cast<float>(H);
          const double d = py - start;
          if (d >= 0.0) {
            const Cell lx = wrapCell(scale * px, lg.cols), ly = clampCell(scale * d, lg.rows);
            opacity = std::floor(bilinear<uint8_t>(extras.logoAlpha, lx, ly, 0, 1)) / 255.0;
            for (int ch = 0; ch < cn; ++ch)
              L[static_cast<size_t>(ch)] = std::floor(bilinear<uint8_t>(lg, lx, ly, ch, cn));
          }
        }
        if (!(wsum > 0.0) && opacity == 0.0) continue;
        if (!(wsum > 0.0)) wsum = 1.0;
        for (int ch = 0; ch < cn; ++ch) {
          const double blended = acc[static_cast<size_t>(ch)] / wsum;
          const double over = blended * (1.0 - opacity) + L[static_cast<size_t>(ch)] * opacity;
          const double v = std::clamp(std::floor(over + 0.5), 0.0, top);
          if (wide)
            out.ptr<uint16_t>(i)[j * cn + ch] = static_cast<uint16_t>(v);
          else
            out.ptr<uint8_t>(i)[j * cn + ch] = static_cast<uint8_t>(v);
        }
      }
    }
  });
  return out;
}

// Levels are those of the picture's 0..255 scale: a 16-bit value's level is
// 257 of its units (the position a plan keeps, to 1/256 pixel, moves a
// 16-bit sample across a hard edge by up to 256 units, and the float
// formula itself is several units off the exact blend).
struct Measures {
  double largest = 0.0;     // levels
  double psnr = 0.0;        // dB against the top level (999: equal)
  double meanSigned = 0.0;  // levels, got − exact
  double share = 0.0;       // of the values that differ at all
};

inline Measures measure(const cv::Mat& got, const cv::Mat& exact) {
  const double unit = got.depth() == CV_16U ? 257.0 : 1.0;
  cv::Mat a, b;
  got.reshape(1).convertTo(a, CV_64F, 1.0 / unit);
  exact.reshape(1).convertTo(b, CV_64F, 1.0 / unit);
  const cv::Mat d = a - b;
  Measures m;
  cv::minMaxLoc(cv::abs(d), nullptr, &m.largest);
  m.meanSigned = cv::mean(d)[0];
  const double mse = cv::mean(d.mul(d))[0];
  const double top = 255.0;
  m.psnr = mse > 0.0 ? 10.0 * std::log10(top * top / mse) : 999.0;
  m.share = static_cast<double>(cv::countNonZero(d != 0.0)) / static_cast<double>(d.total());
  return m;
}

}  // namespace cor::blendref
