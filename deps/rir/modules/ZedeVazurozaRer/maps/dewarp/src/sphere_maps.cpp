/*
 * Fills maps that tell, for panorama pixels or for a supplied grid of directions, which position
 * of a lens image to sample. A panorama pixel becomes longitude and polar angle, then a direction,
 * which is rotated into the lens frame and projected through the lens polynomial. A direction
 * beyond half the field of view is stored as (0, 0), so that pair doubles as the mark for no
 * sample. The panorama builders also reject positions outside the frame, whereas the direction
 * grid builder clamps them to it.
 */
#include "maps/sphere_maps.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "LensOffset/LensPolynomial.h"
#include "lens_projection.h"
#include "maps/direction_grid.h"
#include "maps/row_bands.h"

namespace cor {

using dewarp_detail::inFrame;
using dewarp_detail::kPiD;
using dewarp_detail::LensCurve;
using dewarp_detail::LensProjector;
using dewarp_detail::newFilledMap;
using dewarp_detail::storePosition;

namespace {

// A zero in either size selects the whole panorama and also resets the origin. The arguments are
// references, so the caller's loops and row stride pick up the new values.
void wholePanoramaIfEmpty(int W, int H, int& x0, int& y0, int& Rw, int& Rh) {
  if (Rw == 0 || Rh == 0) {
    x0 = 0;
    y0 = 0;
    Rw = W;
    Rh = H;
  }
}

}  // namespace

void buildSphereMap(float* map, const DewarpLens& lens, const DewarpAngles& angles, int Wl, int Hl,
                    int W, int H, int x0, int y0, int Rw, int Rh, float roll, float fov,
                    int normalised) {
  // A zero fov means the default of the lens type.
  const float f = fov != 0.0f ? fov : lensTypeFov(lens.lensType);
  wholePanoramaIfEmpty(W, H, x0, y0, Rw, Rh);
  const bool norm = normalised == 1;
  // For W = 5, column 4 lies at 72 degrees normally but at 0 when normalised, where the first and
  // last columns share one direction.
  const double Wp = norm ? W - 1 : W;
  const double Hp = norm ? H - 1 : H;
  // Centre and radius are measured in an image of lens.width by lens.height, so projected
  // positions are scaled to the actual Wl by Hl image afterwards.
  const float sx = static_cast<float>(Wl) / static_cast<float>(lens.width);
  const float sy = static_cast<float>(Hl) / static_cast<float>(lens.height);
  float R[9];
  dewarpLensRotation(angles, roll, nullptr, R);
  // The record's centre in its own pixels; positions are scaled after projection.
  const LensProjector proj(lens.lensType, f, lens.radius, lens.centerX, lens.centerY, R);
  const int layout = lens.layout;
  // The side is decided in the record's own pixels because centerX is unscaled, while half is in
  // actual image pixels because it is compared with scaled positions.
  const bool left = lens.centerX < static_cast<float>(lens.width / 2);
  const int half = Wl / 2;

  // The lambda works with absolute panorama rows and subtracts y0 to index the map, which is why
  // y0 is handed over as the starting row. The map holds only the region, packed Rw entries per
  // row.
  runRowBandsOnThreads(
      RowSplit::Floor, 6, Rh,
      [&](int first, int end) {
        for (int r = first; r < end; ++r) {
          const float theta = static_cast<float>(r * kPiD / Hp);
          const float st = std::sin(theta), ct = std::cos(theta);
          float* e = map + static_cast<size_t>(r - y0) * Rw * 2;
          for (int c = x0; c < x0 + Rw; ++c, e += 2) {
            const float phi = static_cast<float>(2.0 * kPiD - c * 2.0 * kPiD / Wp);
            float x, y;
            if (!proj.project(std::cos(phi) * st, std::sin(phi) * st, ct, x, y)) {
              e[0] = 0.0f;
              e[1] = 0.0f;
              continue;
            }
            // For other layout values an entry within the field of view is left as it was, while
            // one beyond it has already been set to zero.
            if (layout != 1 && layout != 2) continue;
            x *= sx;
            y *= sy;
            // In layout 2 each lens may use only its own half. With Wl = 200, a left lens that
            // projects to x = 120 is stored as (0, 0).
            storePosition(e, inFrame(x, y, Wl, Hl, layout, left, half), norm, x, y, Wl, Hl);
          }
        }
      },
      y0);
}

float* createSphereMap(const DewarpLens& lens, const DewarpAngles& angles, int Wl, int Hl, int W,
                       int H, int x0, int y0, int Rw, int Rh, float roll, float fov,
                       int normalised) {
  // The buffer is sized for the whole panorama even when a smaller region is asked for. The
  // region's rows are then packed at its start and the rest stays zero, so the region must not
  // hold more than W * H entries.
  return newFilledMap(W, H, [&](float* map) {
    buildSphereMap(map, lens, angles, Wl, Hl, W, H, x0, y0, Rw, Rh, roll, fov, normalised);
  });
}

// Does the angles and rotation in double precision on the calling thread, and takes the lens
// values directly rather than from a record. Wo and Ho are the image size in which centre and
// radius are given.
void buildSphereMapDouble(float* map, float centerX, float centerY, float radius, int Wo, int Ho,
                          int Wl, int Hl, int W, int H, int lensType, const float* R, int x0,
                          int y0, int Rw, int Rh, float fov, int normalised) {
  const float f = fov != 0.0f ? fov : lensTypeFov(lensType);
  wholePanoramaIfEmpty(W, H, x0, y0, Rw, Rh);
  const bool norm = normalised == 1;
  const double Wp = norm ? W - 1 : W;
  const double Hp = norm ? H - 1 : H;
  const LensCurve curve(lensType);
  // Scales the polynomial so that half the field of view falls exactly at radius.
  const double k = static_cast<double>(radius) / static_cast<double>(curve(f / 2));
  const double halfFov = f / 2;
  // The ratio is divided in single precision and only then widened, so dividing in double would
  // shift the results slightly.
  const double rx = static_cast<float>(Wl) / static_cast<float>(Wo);
  const double ry = static_cast<float>(Hl) / static_cast<float>(Ho);
  double M[9];
  for (int i = 0; i < 9; ++i) M[i] = R[i];
  for (int r = y0; r < y0 + Rh; ++r) {
    const double theta = r * kPiD / Hp;
    const double st = std::sin(theta), ct = std::cos(theta);
    float* e = map + static_cast<size_t>(r - y0) * Rw * 2;
    for (int c = x0; c < x0 + Rw; ++c, e += 2) {
      const double phi = 2.0 * kPiD - c * 2.0 * kPiD / Wp;
      const double vx = std::cos(phi) * st, vy = std::sin(phi) * st, vz = ct;
      const double wx = M[0] * vx + M[1] * vy + M[2] * vz;
      const double wy = M[3] * vx + M[4] * vy + M[5] * vz;
      const double wz = M[6] * vx + M[7] * vy + M[8] * vz;
      const double n = std::sqrt(wx * wx + wy * wy + wz * wz);
      const double alpha = std::acos(wz / n) * 180.0 / kPiD;
      // The entry is cleared first so that the continue below leaves a valid no-sample mark.
      e[0] = 0.0f;
      e[1] = 0.0f;
      // Written as a negated range test so that a NaN angle is rejected as well.
      if (!(alpha >= 0.0 && alpha <= halfFov)) continue;
      const double psi = std::atan2(wy / n, wx / n);
      const double rImg = static_cast<double>(curve(static_cast<float>(alpha))) * k;
      const double x = (centerX + rImg * std::cos(psi)) * rx;
      const double y = (centerY + rImg * std::sin(psi)) * ry;
      // There is no left and right split here. The strict upper bounds mean an accepted position
      // still has a neighbour to its right and below inside the image.
      storePosition(e, x >= 0.0 && x < Wl - 1 && y >= 0.0 && y < Hl - 1, norm,
                    static_cast<float>(x), static_cast<float>(y), Wl, Hl);
    }
  }
}

float* createSphereMapDouble(float centerX, float centerY, float radius, int Wo, int Ho, int Wl,
                             int Hl, int W, int H, int lensType, const float* R, int x0, int y0,
                             int Rw, int Rh, float fov, int normalised) {
  // Must run before the allocation, which is sized by Rw and Rh. With zeros left in place the
  // buffer would be empty while the builder filled W by H entries. Its second call in the builder
  // then changes nothing.
  wholePanoramaIfEmpty(W, H, x0, y0, Rw, Rh);
  return newFilledMap(Rw, Rh, [&](float* map) {
    buildSphereMapDouble(map, centerX, centerY, radius, Wo, Ho, Wl, Hl, W, H, lensType, R, x0, y0,
                         Rw, Rh, fov, normalised);
  });
}

namespace {

// Shared body of both public overloads; DirectionRows hides whether the directions come from a
// matrix or a grid. The output must already hold rows by cols entries of two floats, as nothing is
// allocated here.
template <class Directions>
void sphereMapFromDirections(cv::Mat& out, const Directions& directions, float centerX,
                             float centerY, float radius, int lensType, int Wl, int Hl, int cols,
                             int rows, const cv::Mat& R) {
  const float f = lensTypeFov(lensType);
  float M[9];
  // Copied into a plain array because the projector keeps only a pointer, so M has to outlive
  // proj.
  for (int i = 0; i < 9; ++i) M[i] = R.ptr<float>(i / 3)[i % 3];
  const LensProjector proj(lensType, f, radius, centerX, centerY, M);
  const float wl = static_cast<float>(Wl), hl = static_cast<float>(Hl);
  // Positions are divided by the full size, so the last column is (Wl - 1) / Wl, or 0.99 for a
  // width of 100.
  const float uMax = (wl - 1.0f) / wl, tMax = (hl - 1.0f) / hl;
  runRowBandsOnPool(directionMapPool(), RowSplit::Floor, 8, rows, [&](int first, int end) {
    // One reader per band, so no two bands use the same one.
    DirectionRows directionRows(directions);
    for (int r = first; r < end; ++r) {
      const float* v = directionRows(r);
      float* e = out.ptr<float>(r);
      for (int c = 0; c < cols; ++c, v += 3, e += 2) {
        float x, y;
        if (!proj.project(v[0], v[1], v[2], x, y)) {
          e[0] = 0.0f;
          e[1] = 0.0f;
          continue;
        }
        // Clamps instead of rejecting: with a width of 100, x = -3 becomes 0 and x = 120 becomes
        // 0.99.
        e[0] = std::max(std::min(x / wl, uMax), 0.0f);
        e[1] = std::max(std::min(y / hl, tMax), 0.0f);
      }
    }
  });
}

}  // namespace

void buildSphereMapFromDirections(cv::Mat& out, const cv::Mat& directions, float centerX,
                                  float centerY, float radius, int lensType, int Wl, int Hl,
                                  int cols, int rows, const cv::Mat& R) {
  sphereMapFromDirections(out, directions, centerX, centerY, radius, lensType, Wl, Hl, cols, rows,
                          R);
}

void buildSphereMapFromDirections(cv::Mat& out, const DirectionGrid& directions, float centerX,
                                  float centerY, float radius, int lensType, int Wl, int Hl,
                                  int cols, int rows, const cv::Mat& R) {
  sphereMapFromDirections(out, directions, centerX, centerY, radius, lensType, Wl, Hl, cols, rows,
                          R);
}

}  // namespace cor
