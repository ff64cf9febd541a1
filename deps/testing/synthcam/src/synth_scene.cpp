// The built-in scene and the scene's equirectangular coordinates.
#include <algorithm>
#include <cmath>
#include <random>

#include "synth_geometry.h"
#include "synthcam/synth_camera.h"

namespace synthcam {
namespace {

constexpr double kTwoPi = 6.283185307179586477;
// Divides 360 and 180 evenly into 36 × 18 cells. The even 36 lets the checker's signs still
// alternate where longitude wraps.
constexpr double kCellDegrees = 10.0;
constexpr double kDiscDegrees = 1.0;

// Distinct saturated disc colours (B, G, R), far from the checker's levels.
const cv::Vec3b kDiscColours[] = {{230, 40, 40}, {40, 230, 40}, {40, 40, 230},
                                  {230, 230, 40}, {230, 40, 230}, {40, 230, 230}};

// Depends only on its arguments, so a cell gets the same value from whichever thread draws it. The
// unsigned arithmetic wraps by design.
uint32_t Mix(uint32_t seed, int a, int b) {
  uint32_t h = seed * 0x9E3779B1u ^ static_cast<uint32_t>(a) * 0x85EBCA77u ^ static_cast<uint32_t>(b) * 0xC2B2AE3Du;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  h *= 0x297A2D39u;
  h ^= h >> 15;
  return h;
}

}  // namespace

// Longitude runs right to left: in a 1000 × 500 scene (0, 1, 0) lands at (750, 250). Longitude 0
// gives x = width, not 0, so a caller indexing pixels must wrap it.
cv::Point2d SceneCoordinates(const cv::Vec3d& w, int width, int height) {
  const cv::Vec3d u = cv::normalize(w);
  double lambda = std::atan2(u[1], u[0]);
  if (lambda < 0) lambda += kTwoPi;
  // Rounding can push a unit vector's z just past 1, where acos would give NaN.
  const double beta = std::acos(std::clamp(u[2], -1.0, 1.0));
  return {(1.0 - lambda / kTwoPi) * width, beta * height / (kTwoPi / 2)};
}

// The inverse of SceneCoordinates; x may run past either edge, since sine and cosine repeat.
cv::Vec3d SceneDirection(double x, double y, int width, int height) {
  const double lambda = kTwoPi * (1.0 - x / width);
  const double beta = (kTwoPi / 2) * y / height;
  return {std::sin(beta) * std::cos(lambda), std::sin(beta) * std::sin(lambda), std::cos(beta)};
}

cv::Mat MakeScene(int width, uint32_t seed, std::vector<Feature>& features) {
  const int height = width / 2;
  cv::Mat scene(height, width, CV_8UC3);
  const int lonCells = static_cast<int>(360.0 / kCellDegrees), latCells = static_cast<int>(180.0 / kCellDegrees);
  // A checker with seeded per-cell jitter over a smooth colour gradient.
  cv::parallel_for_(cv::Range(0, height), [&](const cv::Range& rows) {
    for (int y = rows.start; y < rows.end; ++y) {
      cv::Vec3b* row = scene.ptr<cv::Vec3b>(y);
      for (int x = 0; x < width; ++x) {
        const cv::Vec3d w = SceneDirection(x, y, width, height);
        double lon = std::atan2(w[1], w[0]) / kDegree;
        if (lon < 0) lon += 360.0;
        const double colat = std::acos(std::clamp(w[2], -1.0, 1.0)) / kDegree;
        // A colatitude of exactly 180 would give row 18; the min keeps it in the last cell, and
        // longitude likewise.
        const int i = std::min(lonCells - 1, static_cast<int>(lon / kCellDegrees));
        const int j = std::min(latCells - 1, static_cast<int>(colat / kCellDegrees));
        const uint32_t h = Mix(seed, i, j);
        const double sign = ((i + j) & 1) ? 1.0 : -1.0;
        // The gradient is the direction itself: smooth over the whole sphere.
        const double g[3] = {120 + 25 * w[0], 120 + 25 * w[2], 120 + 25 * w[1]};
        for (int c = 0; c < 3; ++c) {
          // Each channel takes its own byte of the hash, mapped from 0..255 to −12..12. With the
          // gradient's 95..145 and the checker's ±45 the levels span 38..202 before the clamp.
          const double jitter = static_cast<double>((h >> (8 * c)) & 0xFF) / 255.0 * 24.0 - 12.0;
          row[x][c] = cv::saturate_cast<uint8_t>(std::clamp(g[c] + sign * 45.0 + jitter, 40.0, 230.0));
        }
      }
    }
  });

  // Discs at the centres of a seeded third of the cells away from the poles,
  // drawn as spherical caps with 4 × 4 coverage at their edges.
  features.clear();
  // The draws are used in order, a colour only for a chosen cell, so this loop must stay serial
  // for a seed to repeat its discs.
  std::mt19937 rng(seed);
  const double capCos = std::cos(kDiscDegrees * kDegree);
  // Skipping two rows at each end keeps disc centres between 25° and 155°, so 1 / sin(colat) below
  // stays under 2.4.
  for (int j = 2; j < latCells - 2; ++j) {
    for (int i = 0; i < lonCells; ++i) {
      if (rng() % 3 != 0) continue;
      const cv::Vec3b colour = kDiscColours[rng() % 6];
      const double lon = (i + 0.5) * kCellDegrees * kDegree, colat = (j + 0.5) * kCellDegrees * kDegree;
      const cv::Vec3d d(std::sin(colat) * std::cos(lon), std::sin(colat) * std::sin(lon), std::cos(colat));
      Feature f;
      f.direction = d;
      f.radius = kDiscDegrees;
      features.push_back(f);
      const cv::Point2d c = SceneCoordinates(d, width, height);
      // Half a degree of margin round the disc: at height 1800 this is 15 rows, widened in x
      // because columns crowd together towards the poles.
      const double spanY = (kDiscDegrees + 0.5) / 180.0 * height;
      const double spanX = spanY / std::sin(colat);
      for (int y = static_cast<int>(c.y - spanY); y <= static_cast<int>(c.y + spanY) + 1; ++y) {
        if (y < 0 || y >= height) continue;
        for (int x = static_cast<int>(c.x - spanX); x <= static_cast<int>(c.x + spanX) + 1; ++x) {
          // C++'s % keeps the sign, so −3 needs the added width to become width − 3.
          const int xw = ((x % width) + width) % width;
          int inside = 0;
          for (int sy = 0; sy < 4; ++sy) {
            for (int sx = 0; sx < 4; ++sx) {
              const cv::Vec3d p = SceneDirection(x + (sx - 1.5) / 4.0, y + (sy - 1.5) / 4.0, width, height);
              // Both vectors have unit length, so the dot product is the cosine of the angle
              // between them, and a larger one lies inside the cap.
              inside += p.dot(d) > capCos;
            }
          }
          if (inside == 0) continue;
          cv::Vec3b& px = scene.at<cv::Vec3b>(y, xw);
          // Weights by sixteenths: with 4 samples inside, level 100 under colour 230 becomes (1200
          // + 920) / 16 = 132.5 before rounding.
          for (int ch = 0; ch < 3; ++ch) px[ch] = cv::saturate_cast<uint8_t>((px[ch] * (16 - inside) + colour[ch] * inside) / 16.0);
        }
      }
    }
  }
  return scene;
}

}  // namespace synthcam
