// Seam geometry row bodies: closed forms, mirror symmetry and the round trip
// between the panorama and the belt.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "SeamlessBlender/seamless_row_bodies.h"
#include "maps/rotation.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// The panorama direction map: θ = π·row / (H − 1), φ = 2π − 2π·col / W.
cv::Mat directionMap(int W, int H) {
  cv::Mat d(H, W, CV_32FC3);
  for (int i = 0; i < H; ++i)
    for (int j = 0; j < W; ++j) {
      const double t = kPi * i / (H - 1), p = 2 * kPi - 2 * kPi * j / W;
      d.at<cv::Vec3f>(i, j) = {static_cast<float>(std::sin(t) * std::cos(p)),
                               static_cast<float>(std::sin(t) * std::sin(p)),
                               static_cast<float>(std::cos(t))};
    }
  return d;
}

// A turned rotation, row-major.
void someRotation(float* R) {
  const float I[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  std::copy(I, I + 9, R);
  cor::rotateZ(30.f, R);
  cor::rotateY(-12.f, R);
  cor::rotateX(7.f, R);
}

TEST(SeamRowBodies, SeamAlphaIsTheRampAroundTheSeamPlane) {
  const int W = 360, H = 181;
  const cv::Mat D = directionMap(W, H);
  float R[9];
  someRotation(R);
  const float* n = R;  // the first row is the seam normal
  const float a = 8.f, b = 2.f;
  cv::Mat alpha = cv::Mat::zeros(H, W, CV_32FC1);
  cor::seamAlphaRows(alpha, D, 0.f, n, n, a, b, 0, H);
  int ramp = 0;
  for (int i = 0; i < H; ++i)
    for (int j = 0; j < W; ++j) {
      const cv::Vec3f d = D.at<cv::Vec3f>(i, j);
      const double dot = -(d[0] * n[0] + d[1] * n[1] + d[2] * n[2]);
      const double theta = std::acos(std::clamp(dot, -1.0, 1.0)) * 180 / kPi;
      const double h = d[2] < 0 ? a + (a - b) * d[2] : a, m = 90 - h;
      const double expected = theta <= m ? 1.0 : theta <= 90 + h ? 1 - (theta - m) / (2 * h) : 0.0;
      ASSERT_NEAR(alpha.at<float>(i, j), expected, 2e-3) << i << "," << j << " theta " << theta;
      ramp += expected > 0 && expected < 1;
    }
  EXPECT_GT(ramp, 500);
}

// Every direction whose angle from its half's −n lies within the widest ramp
// is given its ramp's value; those more than a hundredth of a degree past it
// keep the map's fill. Halves of different normals (the longitude picks the
// half), the ramp widening or narrowing towards the lower pole, and ramps too
// wide to leave a far side.
TEST(SeamRowBodies, SeamAlphaWritesEveryDirectionWithinTheRampAndNoneBeyond) {
  const int W = 720, H = 361;
  const cv::Mat D = directionMap(W, H);
  const float I[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  float R1[9], R2[9];
  std::copy(I, I + 9, R1);
  std::copy(I, I + 9, R2);
  cor::rotateZ(35.f, R1);
  cor::rotateY(10.f, R1);
  cor::rotateZ(-25.f, R2);
  const struct {
    float a, b, lonOffset;
  } cases[] = {{8.f, 2.f, 0.f}, {2.f, 8.f, 0.f}, {5.f, 5.f, 180.f}, {45.f, 120.f, 90.f}};
  for (const auto& k : cases) {
    constexpr float kFill = -7.f;
    cv::Mat alpha(H, W, CV_32FC1, cv::Scalar(kFill));
    cor::seamAlphaRows(alpha, D, k.lonOffset, R1, R2, k.a, k.b, 0, H);
    int written = 0, kept = 0;
    for (int i = 0; i < H; ++i)
      for (int j = 0; j < W; ++j) {
        const cv::Vec3f d = D.at<cv::Vec3f>(i, j);
        const double lambda = std::fmod(std::atan2(d[1], d[0]) * 180 / kPi + 360 + k.lonOffset, 360.0);
        const float* n = lambda >= 180 ? R1 : R2;
        const double dot = -(double(d[0]) * n[0] + double(d[1]) * n[1] + double(d[2]) * n[2]);
        const double theta = std::acos(std::clamp(dot, -1.0, 1.0)) * 180 / kPi;
        const double h = d[2] < 0 ? k.a + (k.a - k.b) * d[2] : k.a, m = 90 - h;
        const float v = alpha.at<float>(i, j);
        // (Longitudes on a half's border may take either half.)
        if (std::fabs(lambda - 180) < 0.01 || lambda < 0.01 || lambda > 359.99) continue;
        if (theta < 90 + h - 0.01) {
          const double expected = theta <= m ? 1.0 : 1 - (theta - m) / (2 * h);
          ASSERT_NEAR(v, expected, 2e-3) << k.a << " " << k.b << " at " << i << "," << j << " theta " << theta;
          ++written;
        } else if (theta > 90 + h + 0.01) {
          ASSERT_EQ(v, kFill) << k.a << " " << k.b << " at " << i << "," << j << " theta " << theta;
          ++kept;
        }
      }
    EXPECT_GT(written, W * H / 4) << k.a << " " << k.b;
    if (k.a < 30) {
      EXPECT_GT(kept, W * H / 4) << k.a << " " << k.b;
    }
  }
}

TEST(SeamRowBodies, SeamAlphaKeyAngles) {
  // One pixel per case: a direction at a chosen angle from −n, n = (1, 0, 0).
  const float n[3] = {1, 0, 0};
  const struct {
    double thetaDeg, z;
    float expected;
  } cases[] = {{82, 0, 1.f}, {90, 0, 0.5f}, {98, 0, 0.f}, {86, 0, 0.75f}};
  for (const auto& k : cases) {
    const double t = k.thetaDeg * kPi / 180;
    cv::Mat D(1, 1, CV_32FC3, cv::Scalar(-std::cos(t), std::sin(t), k.z));
    cv::Mat alpha(1, 1, CV_32FC1, cv::Scalar(-1));
    cor::seamAlphaRows(alpha, D, 0.f, n, n, 8.f, 2.f, 0, 1);
    EXPECT_NEAR(alpha.at<float>(0, 0), k.expected, 1e-4) << k.thetaDeg;
  }
  // At the bottom pole the half-width is the bottom one (b = 2): the ramp runs
  // from 88 to 92 degrees, so 89 degrees gives 0.75.
  const double t = 89 * kPi / 180;
  cv::Mat D(1, 1, CV_32FC3, cv::Scalar(-std::cos(t), 0.f, -std::sin(t)));
  const float nz[3] = {1, 0, 0};
  cv::Mat alpha(1, 1, CV_32FC1, cv::Scalar(0));
  cor::seamAlphaRows(alpha, D, 0.f, nz, nz, 8.f, 2.f, 0, 1);
  EXPECT_NEAR(alpha.at<float>(0, 0), 0.75f, 2e-3);
}

cor::BeltGeometry belt(int Bw, int Bh) {
  return {400.f / Bh, -200.f, Bw - 1, static_cast<float>(Bw / (20.0 * kPi / 180.0))};
}

TEST(SeamRowBodies, LeftAndRightBeltsMirrorEachOther) {
  const int W = 800, H = 400, Bw = 60, Bh = 1080;
  float R[9], Rm[9];
  someRotation(R);
  // R' = R · diag(1, −1, 1): the right belt's mirrored sine term.
  for (int k = 0; k < 3; ++k) {
    Rm[3 * k] = R[3 * k];
    Rm[3 * k + 1] = -R[3 * k + 1];
    Rm[3 * k + 2] = R[3 * k + 2];
  }
  cv::Mat left(Bh, Bw, CV_32FC2), right(Bh, Bw, CV_32FC2);
  cor::sphere2LineRowsLeft(left, belt(Bw, Bh), R, W, H, 0, Bh);
  cor::sphere2LineRowsRight(right, belt(Bw, Bh), Rm, W, H, 0, Bh);
  for (int i = 0; i < Bh; ++i)
    for (int j = 0; j < Bw; ++j) {
      ASSERT_EQ(left.at<cv::Vec2f>(i, j), right.at<cv::Vec2f>(i, Bw - 1 - j)) << i << "," << j;
      const cv::Vec2f p = left.at<cv::Vec2f>(i, j);
      ASSERT_TRUE(p[0] >= 0 && p[0] <= W && p[1] >= 0 && p[1] <= H - 1) << p[0] << "," << p[1];
    }
}

TEST(SeamRowBodies, PanoramaToBeltAndBackReturnsThePixel) {
  const int W = 800, H = 400, Bw = 60, Bh = 1080;
  const cv::Mat D = directionMap(W, H);
  float R[9], Rt[9];
  someRotation(R);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) Rt[3 * r + c] = R[3 * c + r];
  const cor::BeltGeometry g = belt(Bw, Bh);
  cv::Mat s2l(Bh, Bw, CV_32FC2);
  cor::sphere2LineRowsLeft(s2l, g, R, W, H, 0, Bh);
  cv::Mat alpha(H, W, CV_32FC1, cv::Scalar(0.5f));
  alpha.row(0).setTo(0.f);  // pixels at 0 or 1 are not written
  cv::Mat l2s(H, W, CV_32FC2, cv::Scalar(-7.f, -7.f));
  cor::line2SphereRows(l2s, alpha, D, Rt, g, 180.f, 0, H);
  EXPECT_EQ(l2s.at<cv::Vec2f>(0, 5), cv::Vec2f(-7.f, -7.f));

  // Away from the panorama's poles, where longitude turns too fast for a
  // bilinear read of the belt map.
  int checked = 0;
  for (int i = H / 8; i < H - H / 8; ++i)
    for (int j = 0; j < W; ++j) {
      const cv::Vec2f b = l2s.at<cv::Vec2f>(i, j);
      if (!(b[0] >= 1 && b[0] <= Bw - 2 && b[1] >= 1 && b[1] <= Bh - 2)) continue;
      const int x0 = static_cast<int>(b[0]), y0 = static_cast<int>(b[1]);
      const double fx = b[0] - x0, fy = b[1] - y0;
      cv::Vec2f c[4] = {s2l.at<cv::Vec2f>(y0, x0), s2l.at<cv::Vec2f>(y0, x0 + 1),
                        s2l.at<cv::Vec2f>(y0 + 1, x0), s2l.at<cv::Vec2f>(y0 + 1, x0 + 1)};
      // Unwrap x around the first corner before blending.
      for (auto& v : c) {
        if (v[0] - c[0][0] > W / 2) v[0] -= W;
        if (c[0][0] - v[0] > W / 2) v[0] += W;
      }
      const double x = (1 - fy) * ((1 - fx) * c[0][0] + fx * c[1][0]) + fy * ((1 - fx) * c[2][0] + fx * c[3][0]);
      const double y = (1 - fy) * ((1 - fx) * c[0][1] + fx * c[1][1]) + fy * ((1 - fx) * c[2][1] + fx * c[3][1]);
      double dx = std::fmod(x - j + 1.5 * W, W) - 0.5 * W;
      ASSERT_LT(std::fabs(dx), 0.05) << i << "," << j;
      ASSERT_NEAR(y, i, 0.05) << i << "," << j;
      ++checked;
    }
  EXPECT_GT(checked, 2000);
}

TEST(SeamRowBodies, TextureCoordinateBodies) {
  const float ox = 0.01f, oy = 0.02f;
  const struct {
    void (*body)(cv::Mat&, float, float);
    float x, y, ex, ey;
  } cases[] = {
      {cor::offsetTexCoords, 0.25f, 0.5f, 0.25f + ox, 0.5f + oy},
      {cor::scaleLeftTexCoords, 0.25f, 0.5f, 0.5f + ox, 0.5f + oy},
      {cor::scaleRightTexCoords, 0.75f, 0.5f, 0.5f + ox, 0.5f + oy},
      {cor::offsetTexCoords, 0.f, 0.7f, 0.f, 0.7f},
      {cor::scaleLeftTexCoords, -0.1f, 0.3f, -0.1f, 0.3f},
      {cor::scaleRightTexCoords, 0.f, 0.9f, 0.f, 0.9f},
  };
  for (const auto& k : cases) {
    cv::Mat map(1, 1, CV_32FC2, cv::Scalar(k.x, k.y));
    k.body(map, ox, oy);
    EXPECT_FLOAT_EQ(map.at<cv::Vec2f>(0, 0)[0], k.ex);
    EXPECT_FLOAT_EQ(map.at<cv::Vec2f>(0, 0)[1], k.ey);
  }
}

}  // namespace
