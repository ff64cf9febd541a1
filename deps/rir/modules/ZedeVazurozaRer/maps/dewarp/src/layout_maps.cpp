/*
 * Builds lookup maps between an equirectangular panorama and two packed layouts, a cube of 3 by 2
 * faces and a square pyramid. An entry is two floats: the position in the source image that the
 * output pixel samples. The builders turn a pixel into a direction, apply the optional rotation R,
 * and work out where that direction lands in the other image. The variants ending in New allocate
 * a zero-filled buffer and run the matching builder on it.
 */
#include "maps/layout_maps.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "lens_projection.h"
#include "maps/dewarp_lens.h"

namespace cor {

using dewarp_detail::newFilledMap;

namespace {

constexpr double kPiD = 3.14159265358979323846;
// Twice pi in single precision, as a double.
constexpr double kTwoPiOfFloat = 6.2831854820251465;

struct V3 {
  float x, y, z;
};

V3 sub(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 cross(V3 a, V3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Plane through three points. Their order fixes the sign of the normal, and the side tests in
// panoramaToPyramidMap depend on it, so swapping two points flips a test.
struct Plane {
  V3 n;
  float offset;
  Plane(V3 a, V3 b, V3 c) : n(cross(sub(b, a), sub(c, a))), offset(-dot(n, a)) {}
  float value(V3 p) const { return dot(n, p) + offset; }
  // Needs a normal with a nonzero x part, which the four sloping faces have. For F1 it works out
  // to x = 0.5 + 1.5y - 1.5z, so (0, 0) gives the apex at 0.5.
  float solveX(float y, float z) const { return -(n.y * y + n.z * z + offset) / n.x; }
  // Where the ray from the origin along d crosses the plane. The length of d cancels out.
  V3 meet(V3 d) const {
    const float s = -offset / dot(n, d);
    return {s * d.x, s * d.y, s * d.z};
  }
};

// The pyramid: base square in the plane x = −1, apex A, projection centre O.
struct Pyramid {
  // Members are initialised in declaration order, so baseX must stay ahead of the points, and the
  // points ahead of the planes built from them.
  float baseX = -1.0f / std::tan(static_cast<float>(kPiD / 4));
  V3 O{0, 0, 0};
  V3 T{baseX, 0, 1}, L{baseX, -1, 0}, Q{baseX, 1, 0}, B{baseX, 0, -1}, A{0.5f, 0, 0};
  Plane F1{T, L, A}, F2{T, Q, A}, F3{L, B, A}, F4{Q, B, A};
  // These eight planes pass through the projection centre O. P1 to P4 each hold an edge of the
  // base and P5 to P8 an edge leading to the apex, so together they divide all directions among
  // the five faces.
  Plane P1{O, T, L}, P2{O, L, B}, P3{O, Q, B}, P4{O, T, Q};
  Plane P5{O, T, A}, P6{O, L, A}, P7{O, Q, A}, P8{O, B, A};
};

// R is row-major, and null means no rotation.
V3 turn(const float* R, V3 p) {
  if (R == nullptr) return p;
  return {R[0] * p.x + R[1] * p.y + R[2] * p.z, R[3] * p.x + R[4] * p.y + R[5] * p.z,
          R[6] * p.x + R[7] * p.y + R[8] * p.z};
}

V3 unit(V3 p) {
  const float n = std::sqrt(dot(p, p));
  return {p.x / n, p.y / n, p.z / n};
}

// Panorama position of layout direction p (turned, normalised).
void storePanorama(float* e, V3 p, const float* R, int panoW, int panoH, int normalised) {
  // y is negated because panorama columns run against the angle. For q = (0, 1, 0) atan2 gives
  // -0.25 of a turn, which wraps to lambda = 0.75, three quarters across. The positive z axis maps
  // to the top row.
  const V3 q = unit(turn(R, p));
  float lambda = static_cast<float>(std::atan2(-q.y, q.x) / (2.0 * kPiD));
  if (lambda < 0.0f) lambda += 1.0f;
  const float mu = static_cast<float>(std::acos(q.z) / kPiD);
  if (normalised == 1) {
    e[0] = lambda;
    e[1] = mu;
  } else {
    e[0] = lambda * static_cast<float>(panoW - 1);
    e[1] = mu * static_cast<float>(panoH - 1);
  }
}

void storeLayout(float* e, float u, float v, int W, int H, int normalised) {
  // Any nonzero flag selects the 0..1 form here, while storePanorama wants exactly 1.
  if (normalised != 0) {
    e[0] = u;
    e[1] = v;
  } else {
    e[0] = u * static_cast<float>(W - 1);
    e[1] = v * static_cast<float>(H - 1);
  }
}

V3 direction(float theta, float phi) {
  return {std::cos(phi) * std::sin(theta), std::sin(phi) * std::sin(theta), std::cos(theta)};
}

}  // namespace

void cubeToPanoramaMap(float* map, int panoW, int panoH, int cubeW, int cubeH, const float* R,
                       int normalised) {
  // Faces 0 to 2 fill the upper row and 3 to 5 the lower. With cubeW = 300, pixel column 150, row
  // 120 is face 1 * 3 + 1 = 4 with a = 0 and b = 0.6. Columns past 3 * s and rows past 2 * s are
  // left untouched.
  const int s = cubeW / 3;
  // Stops the modulo and the divisions by s below from seeing zero.
  if (s <= 0) return;
  const float side = static_cast<float>(s);
  const int rows = std::min(2 * s, cubeH);
  for (int r = 0; r < rows; ++r) {
    const int fi = r % s;
    const float b = (side - 2.0f * static_cast<float>(fi)) / side;
    float* e = map + static_cast<size_t>(r) * cubeW * 2;
    for (int col = 0; col < 3 * s; ++col, e += 2) {
      const int face = (r / s) * 3 + col / s;
      const float a = (2.0f * static_cast<float>(col % s) - side) / side;
      float p[3];
      cubeFaceDirection(face, a, b, p);
      storePanorama(e, {p[0], p[1], p[2]}, R, panoW, panoH, normalised);
    }
  }
}

// The buffer comes from new[], so it has to be released with delete[]; the same goes for the other
// variants ending in New.
float* cubeToPanoramaMapNew(int panoW, int panoH, int cubeW, int cubeH, const float* R,
                            int normalised) {
  return newFilledMap(cubeW, cubeH, [&](float* map) {
    cubeToPanoramaMap(map, panoW, panoH, cubeW, cubeH, R, normalised);
  });
}

void panoramaToCubeMap(float* map, int cubeW, int cubeH, int panoW, int panoH, const float* R,
                       int normalised) {
  for (int i = 0; i < panoH; ++i) {
    const float theta = static_cast<float>((i + 0.5) * kPiD / (panoH - 1));
    float* e = map + static_cast<size_t>(i) * panoW * 2;
    for (int j = 0; j < panoW; ++j, e += 2) {
      const float phi = static_cast<float>(kTwoPiOfFloat - (j + 0.5) * kTwoPiOfFloat / (panoW - 1));
      const V3 q = unit(turn(R, direction(theta, phi)));
      const float ax = std::fabs(q.x), ay = std::fabs(q.y), az = std::fabs(q.z);
      float u, v;
      // The largest component picks the face, with ties going to y, then z. Dividing by it keeps
      // both ratios within -1..1, so u stays in one third and v in one half of the layout. Ratios
      // x/y = 0.3 and z/y = 0.5 with y positive give u = 1.3 / 6 and v = 0.125, inside the upper
      // left cell.
      if (ay >= ax && ay >= az) {
        if (q.y > 0) {
          u = (q.x / q.y + 1) / 6;
          v = (1 - q.z / q.y) / 4;
        } else {
          u = (3 + q.x / q.y) / 6;
          v = (1 + q.z / q.y) / 4;
        }
      } else if (az >= ax && az >= ay) {
        if (q.z > 0) {
          u = (q.y / q.z + 5) / 6;
          v = (1 - q.x / q.z) / 4;
        } else {
          u = (1 - q.y / q.z) / 6;
          v = (3 - q.x / q.z) / 4;
        }
      } else if (q.x < 0) {
        // x is strictly the largest here, so it is a nonzero divisor. Negative x takes the lower
        // middle cell, positive x the lower right one.
        u = (3 - q.y / q.x) / 6;
        v = (3 + q.z / q.x) / 4;
      } else {
        u = (5 - q.y / q.x) / 6;
        v = (3 - q.z / q.x) / 4;
      }
      storeLayout(e, u, v, cubeW, cubeH, normalised);
    }
  }
}

float* panoramaToCubeMapNew(int cubeW, int cubeH, int panoW, int panoH, const float* R,
                            int normalised) {
  return newFilledMap(panoW, panoH, [&](float* map) {
    panoramaToCubeMap(map, cubeW, cubeH, panoW, panoH, R, normalised);
  });
}

void pyramidToPanoramaMap(float* map, int panoW, int panoH, int side, int height, const float* R,
                          int normalised) {
  const Pyramid pyr;
  // The base fills a diamond in the middle of the square, and each corner triangle holds one
  // sloping face with the apex at the image corner. Pixel (0, 0) gives y = z = 0 on F1, hence the
  // apex (0.5, 0, 0).
  const int half = side / 2;
  const float D = static_cast<float>(side - 1);
  const int rows = std::min(side, height);
  for (int r = 0; r < rows; ++r) {
    const float tr = 2.0f * static_cast<float>(r) / D;
    float* e = map + static_cast<size_t>(r) * side * 2;
    for (int c = 0; c < side; ++c, e += 2) {
      const float tc = 2.0f * static_cast<float>(c) / D;
      const Plane* face = nullptr;
      float y = 0, z = 0;
      // The strict comparisons leave pixels on a dividing diagonal to the base. For side = 8, row
      // 1 column 2 is on F1, but row 1 column 3 sums to 4 and belongs to the base.
      if (r < half && c < half && r + c < half) {
        y = -tr, z = tc, face = &pyr.F1;
      } else if (r < half && c >= half && c - r > half) {
        y = tr, z = 2 - tc, face = &pyr.F2;
      } else if (r >= half && c < half && r - c > half) {
        y = tr - 2, z = -tc, face = &pyr.F3;
      } else if (r >= half && c >= half && r + c > 3 * side / 2) {
        y = 2 - tr, z = tc - 2, face = &pyr.F4;
      }
      const V3 p = face != nullptr ? V3{face->solveX(y, z), y, z} : V3{-1.0f, tc - 1, 1 - tr};
      storePanorama(e, p, R, panoW, panoH, normalised);
    }
  }
}

float* pyramidToPanoramaMapNew(int panoW, int panoH, int side, int height, const float* R,
                               int normalised) {
  return newFilledMap(side, height, [&](float* map) {
    pyramidToPanoramaMap(map, panoW, panoH, side, height, R, normalised);
  });
}

void panoramaToPyramidMap(float* map, int pyrW, int pyrH, int panoW, int panoH, const float* R,
                          int normalised) {
  const Pyramid pyr;
  const float twoPi = static_cast<float>(kTwoPiOfFloat);
  for (int i = 0; i < panoH; ++i) {
    const float theta = static_cast<float>(i * kPiD / panoH);
    float* e = map + static_cast<size_t>(i) * panoW * 2;
    for (int j = 0; j < panoW; ++j, e += 2) {
      const float phi = twoPi - static_cast<float>(j) * twoPi / static_cast<float>(panoW);
      const V3 d = unit(turn(R, direction(theta, phi)));
      const float p1 = pyr.P1.value(d), p2 = pyr.P2.value(d), p3 = pyr.P3.value(d),
                  p4 = pyr.P4.value(d);
      const float p5 = pyr.P5.value(d), p6 = pyr.P6.value(d), p7 = pyr.P7.value(d),
                  p8 = pyr.P8.value(d);
      float u, v;
      // Inside the base cone d.x is negative, so t is positive and stretches d to the plane x =
      // -1. The direction (-1, 0, 0) gives t = 1 and u = v = 0.5, the centre of the diamond.
      if (p1 <= 0 && p2 <= 0 && p3 >= 0 && p4 >= 0) {
        const float t = -1 / d.x;
        u = (1 + t * d.y) / 2;
        v = (1 - t * d.z) / 2;
      } else if (p1 >= 0 && p5 <= 0 && p6 >= 0) {
        const V3 m = pyr.F1.meet(d);
        u = m.z / 2;
        v = -m.y / 2;
      } else if (p4 <= 0 && p5 >= 0 && p7 <= 0) {
        const V3 m = pyr.F2.meet(d);
        u = (2 - m.z) / 2;
        v = m.y / 2;
      } else if (p2 >= 0 && p6 <= 0 && p8 >= 0) {
        const V3 m = pyr.F3.meet(d);
        u = -m.z / 2;
        v = (m.y + 2) / 2;
      } else if (p3 <= 0 && p7 >= 0 && p8 <= 0) {
        const V3 m = pyr.F4.meet(d);
        u = (m.z + 2) / 2;
        v = (2 - m.y) / 2;
      } else {
        // No face matched, so the entry keeps its earlier content, which is zero in a buffer made
        // by panoramaToPyramidMapNew. The loop header still advances e.
        continue;
      }
      storeLayout(e, u, v, pyrW, pyrH, normalised);
    }
  }
}

float* panoramaToPyramidMapNew(int pyrW, int pyrH, int panoW, int panoH, const float* R,
                               int normalised) {
  return newFilledMap(panoW, panoH, [&](float* map) {
    panoramaToPyramidMap(map, pyrW, pyrH, panoW, panoH, R, normalised);
  });
}

}  // namespace cor
