// The camera's lens map builder: synthetic dual-fisheye frames back into the
// panorama, perspective views of both lenses, cube faces and blend masks.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "LensOffset/LensModel.h"
#include "LensOffset/LensOffset.h"
#include "maps/dewarp.h"
#include "maps/fisheye_points.h"
#include "maps/map_apply.h"
#include "maps/rotation.h"
#include "synthcam/synth_camera.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// Two lenses of type 16 side by side in 1920 × 960, slightly turned.
const char kOffset[] =
    "2_480.000_480.000_480.000_0.500_-0.800_1.200_478.000_1441.000_481.000_0.300_0.600_180.400_"
    "1920_960_528";

std::string twoLensOffset(int lensType) {
  return "2_470.000_480.000_480.000_0.000_0.000_0.000_470.000_1440.000_480.000_0.000_0.000_180.000_"
         "1920_960_" +
         std::to_string(lensType);
}

// A scene that is linear in the direction: smooth everywhere on the sphere.
cv::Mat smoothScene(int W) {
  const int H = W / 2;
  cv::Mat scene(H, W, CV_8UC3);
  for (int r = 0; r < H; ++r) {
    for (int c = 0; c < W; ++c) {
      const cv::Vec3d w = synthcam::SceneDirection(c, r, W, H);
      scene.at<cv::Vec3b>(r, c) = cv::Vec3b(cv::saturate_cast<uint8_t>(128 + 90 * w[0]),
                                            cv::saturate_cast<uint8_t>(128 + 90 * w[1]),
                                            cv::saturate_cast<uint8_t>(128 + 90 * w[2]));
    }
  }
  return scene;
}

synthcam::SynthCamera camera(const cv::Mat& scene) {
  synthcam::Options o;
  o.offset = kOffset;
  o.scene = scene;
  std::string error;
  auto cam = synthcam::SynthCamera::Create(o, error);
  EXPECT_TRUE(cam.has_value()) << error;
  return std::move(*cam);
}

TEST(Dewarp, NewObjectHasNoLensesAndNoSize) {
  cor::Dewarp d;
  EXPECT_EQ(d.mode, 0);
  EXPECT_EQ(d.width, 0);
  EXPECT_EQ(d.height, 0);
  EXPECT_TRUE(d.lenses.empty());
  EXPECT_EQ(cor::DewarpLens{}.layout, 2);
}

// Lens i's panorama map, applied to a synthetic frame, gives back the scene
// inside the lens's field of view; each accepted position is where the camera
// itself sees that direction.
TEST(Dewarp, SyntheticFrameBackToPanorama) {
  const int W = 1024, H = 512;
  const cv::Mat scene = smoothScene(W);
  const synthcam::SynthCamera cam = camera(scene);
  const cv::Mat frame = cam.RenderFrame(0);
  cor::Dewarp d;
  d.init(kOffset, W, H);
  ASSERT_EQ(d.lenses.size(), 2u);
  d.configure(d.lensWidths, d.lensHeights, W, H, 1);
  for (int lens = 0; lens < 2; ++lens) {
    SCOPED_TRACE(lens);
    const float* map = d.createLensSphereMap(lens, 0, 0);
    ASSERT_NE(map, nullptr);
    cv::Mat pano(H, W, CV_8UC3);
    cor::remapBilinear(frame.data, pano.data, map, frame.cols, frame.rows, W, H, 3, 0);
    const synthcam::LensTruth& truth = cam.Truth().lenses[lens];
    double error = 0.0, offBy = 0.0;
    int n = 0;
    for (int r = 0; r < H; ++r) {
      for (int c = 0; c < W; ++c) {
        const float* e = map + (r * W + c) * 2;
        if (e[0] == 0.0f && e[1] == 0.0f) continue;
        const std::optional<cv::Point2d> p =
            cam.Project(lens, synthcam::SceneDirection(c, r, W, H), 0);
        ASSERT_TRUE(p.has_value()) << c << ", " << r;
        if (cv::norm(*p - truth.centre) > 0.95 * truth.radius) continue;
        offBy += std::hypot(p->x - e[0], p->y - e[1]);
        error +=
            cv::norm(cv::Vec3d(pano.at<cv::Vec3b>(r, c)) - cv::Vec3d(scene.at<cv::Vec3b>(r, c)),
                     cv::NORM_L1) /
            3;
        ++n;
      }
    }
    ASSERT_GT(n, W * H / 3);
    EXPECT_LT(offBy / n, 0.05);
    EXPECT_LT(error / n, 2.0);
  }
}

// The calibration's views: lens i with roll 180·i into one 90-degree view
// across the seam; where both lenses see a pixel they agree.
TEST(Dewarp, PerspectiveViewsOfBothLensesAgree) {
  const cv::Mat scene = smoothScene(1024);
  const synthcam::SynthCamera cam = camera(scene);
  const cv::Mat frame = cam.RenderFrame(0);
  cor::Dewarp d;
  d.parseOffset(kOffset);
  ASSERT_EQ(d.lenses.size(), 2u);
  const int S = 200;
  for (float turn : {90.0f, -90.0f}) {
    float M[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    cor::rotateZ(turn, M);
    cv::Mat views[2];
    std::unique_ptr<float[]> maps[2];
    for (int i = 0; i < 2; ++i) {
      const cor::DewarpLens& lens = d.lenses[i];
      maps[i].reset(
          lens.perspectiveMap(d.angles[i], lens.width, lens.height, S, S, 90.0f, M, 180.0f * i, 0));
      views[i].create(S, S, CV_8UC3);
      cor::remapBilinear(frame.data, views[i].data, maps[i].get(), frame.cols, frame.rows, S, S, 3,
                         0);
    }
    double diff = 0.0;
    int both = 0;
    for (int p = 0; p < S * S; ++p) {
      const bool in0 = maps[0][2 * p] != 0.0f || maps[0][2 * p + 1] != 0.0f;
      const bool in1 = maps[1][2 * p] != 0.0f || maps[1][2 * p + 1] != 0.0f;
      if (!in0 || !in1) continue;
      diff += cv::norm(cv::Vec3d(views[0].at<cv::Vec3b>(p / S, p % S)) -
                           cv::Vec3d(views[1].at<cv::Vec3b>(p / S, p % S)),
                       cv::NORM_L1) /
              3;
      ++both;
    }
    ASSERT_GT(both, S * S / 20) << turn;
    EXPECT_LT(diff / both, 3.0) << turn;
  }
}

// A 60-degree view plane is two thirds of the 90-degree one: pixel j of the
// 60-degree view looks where pixel S/2 + (j − S/2)·2/3 of the 90-degree view does.
TEST(DewarpLens, SixtyDegreeViewIsTwoThirdsOfNinety) {
  cor::Dewarp d;
  d.parseOffset(kOffset);
  const cor::DewarpLens& lens = d.lenses[0];
  const int S = 300;  // even: the plane's centre falls on pixel S / 2
  std::unique_ptr<float[]> wide(
      lens.perspectiveMap(d.angles[0], 1920, 960, S, S, 90.0f, nullptr, 0, 0));
  std::unique_ptr<float[]> narrow(
      lens.perspectiveMap(d.angles[0], 1920, 960, S, S, 60.0f, nullptr, 0, 0));
  int compared = 0;
  for (int ki = -45; ki <= 45; ki += 9) {
    for (int kj = -45; kj <= 45; kj += 9) {
      const int i = S / 2 + 3 * ki, j = S / 2 + 3 * kj;
      const int wi = S / 2 + 2 * ki, wj = S / 2 + 2 * kj;
      const float* n = &narrow[(i * S + j) * 2];
      const float* w = &wide[(wi * S + wj) * 2];
      if (n[0] == 0.0f && n[1] == 0.0f) continue;
      ++compared;
      EXPECT_NEAR(n[0], w[0], 1e-2);
      EXPECT_NEAR(n[1], w[1], 1e-2);
    }
  }
  EXPECT_GT(compared, 50);
}

class FaceMaps : public ::testing::TestWithParam<int> {};

// Normalised cube faces of a two-lens offset: values in 0..1 of the offset's
// image, (0, 0) outside the field of view and outside the lens's half, and
// every accepted value where the fisheye projection puts the direction.
TEST_P(FaceMaps, NormalisedFacesOfTwoLensOffsets) {
  const int type = GetParam();
  cor::Dewarp d;
  d.init(twoLensOffset(type), 100, 100);
  ASSERT_EQ(d.lenses.size(), 2u);
  int accepted = 0;
  for (int lens = 0; lens < 2; ++lens) {
    const cor::DewarpLens& rec = d.lenses[lens];
    float R[9];
    cor::dewarpLensRotation(d.angles[lens], lens == 0 ? 180.0f : 0.0f, nullptr, R);
    for (int face = 0; face < 6; ++face) {
      cv::Mat m;
      d.getFaceMap(m, lens, face, 0x101);
      ASSERT_EQ(m.rows, 100);
      ASSERT_EQ(m.cols, 100);
      ASSERT_EQ(m.type(), CV_32FC2);
      for (int i = 0; i < 100; ++i) {
        for (int j = 0; j < 100; ++j) {
          float v[3];
          cor::cubeFaceDirection(face, (2.0f * j - 100) / 100, (100 - 2.0f * i) / 100, v);
          const cv::Matx33f Rm(R);
          const cv::Vec3f w = Rm * cv::Vec3f(v[0], v[1], v[2]);
          const double alpha = std::acos(w[2] / cv::norm(w)) * 180.0 / kPi;
          const cv::Vec2f e = m.at<cv::Vec2f>(i, j);
          float px[2];
          cor::fisheyeDirectionToPixel(px, &w[0], rec.centerX, rec.centerY, rec.radius, cv::Mat(),
                                       rec.fov, type);
          const bool ownHalf = lens == 0 ? px[0] < 960.0f : px[0] >= 960.0f && px[0] < 1919.0f;
          if (alpha > rec.fov / 2 + 1e-3 || !ownHalf) {
            ASSERT_EQ(e, cv::Vec2f(0, 0)) << face << " " << i << " " << j;
            continue;
          }
          if (alpha > rec.fov / 2 - 1e-3) continue;
          ++accepted;
          ASSERT_GE(e[0], 0.0f);
          ASSERT_LE(e[0], 1.0f);
          EXPECT_NEAR(e[0] * 1920, px[0], 0.05);
          EXPECT_NEAR(e[1] * 960, px[1], 0.05);
        }
      }
    }
  }
  EXPECT_GT(accepted, 2 * 6 * 100 * 100 / 4);
}

INSTANTIATE_TEST_SUITE_P(, FaceMaps, ::testing::Values(19, 33));

TEST(Dewarp, FaceNumberOutsideTheCubeGivesZeros) {
  cor::Dewarp d;
  d.init(twoLensOffset(19), 40, 40);
  cv::Mat m;
  d.getFaceMap(m, 1, 6, 0);
  EXPECT_EQ(cv::countNonZero(m.reshape(1)), 0);
}

// Faulty input: a text without circle centres leaves the object without
// lenses, a short text leaves it unchanged, a lens index past the lenses
// gives null (an empty matrix from getFaceMap).
TEST(Dewarp, RefusesWhatItCannotRead) {
  cor::LensOffset v3;
  v3.SetVersion(3);
  v3.SetLensCount(1);
  v3.SetLensTypes({16});
  v3.SetImageSizes({1920}, {1920});
  v3.SetIntrinsics({960}, {960}, {600}, {600}, {0.9f});
  v3.SetEulerAngles({0}, {0}, {0});
  v3.SetAuxVectors({cv::Vec3f(0, 0, 0)});
  v3.SetDistortions({{0, 0, 0, 0, 0}});
  std::string text;
  ASSERT_EQ(v3.GetOffset(text), 1);

  cor::Dewarp d;
  d.init(kOffset, 64, 32);
  ASSERT_EQ(d.lenses.size(), 2u);
  d.init(text, 64, 32);
  EXPECT_TRUE(d.lenses.empty());
  EXPECT_EQ(d.createLensSphereMap(0, 0, 0), nullptr);

  d.parseOffset(kOffset);
  ASSERT_EQ(d.lenses.size(), 2u);
  EXPECT_EQ(d.lenses[1].lensType, 528);
  EXPECT_EQ(d.lenses[1].reservedWidth, 2048);
  EXPECT_FLOAT_EQ(d.angles[1].first, 180.4f);
  d.parseOffset("2_480.000_480.000_480.000_0.500_-0.800_1.200_478.000_1441.000");
  d.parseOffset("3_1_2_3");
  ASSERT_EQ(d.lenses.size(), 2u);
  EXPECT_FLOAT_EQ(d.lenses[1].centerX, 1441.0f);

  d.configure({1920}, {960}, 64, 32, 1);  // a size for lens 0 only
  EXPECT_NE(d.createLensSphereMap(0, 1, 0), nullptr);
  EXPECT_EQ(d.createLensSphereMap(1, 1, 0), nullptr);
  EXPECT_EQ(d.createFaceMap(2, 0, 0), nullptr);
  EXPECT_EQ(d.createRotatedFaceMap(-1, 0, nullptr, 0), nullptr);
  cv::Mat m(3, 3, CV_8U);
  d.getFaceMap(m, 2, 0, 1);
  EXPECT_TRUE(m.empty());
}

// setLenses marks every lens layout 1; two lenses are not split by halves.
TEST(Dewarp, SetLensesUsesWholeFrames) {
  cor::Dewarp d;
  d.setLenses({480, 1440}, {480, 480}, {480, 480}, {0, 180}, {0, 0}, {0, 0}, {1920, 1920},
              {960, 960}, {16, 16});
  ASSERT_EQ(d.lenses.size(), 2u);
  for (const cor::DewarpLens& l : d.lenses) {
    EXPECT_EQ(l.layout, 1);
    EXPECT_FLOAT_EQ(l.fov, 210.0f);
  }
}

// Column masks: the 150 and 210 masks of one lens sum to 1 across their shared
// ramp, and lens i + 1's masks are lens i's shifted by 60 degrees (W / 6
// columns to the right, as longitude falls to the right).
TEST(DewarpMasks, ColumnMasksShareTheirRampAndShiftPerLens) {
  cor::Dewarp d;
  d.parseOffset(kOffset);
  d.configure({}, {}, 720, 4, 0);
  const float* m150 = d.createColumnMask150(0, 0);
  const float* m210 = d.createColumnMask210(0, 0);
  const float* next = d.createColumnMask150(1, 0);
  const float* face150 = d.createFaceMask150(0, 2);
  int ramp = 0;
  for (int c = 0; c < 720; ++c) {
    const float L = std::fmod(360.0f - c * 0.5f + 360.0f, 360.0f);
    if (L > 178.0f && L < 182.0f) {
      EXPECT_NEAR(m150[c] + m210[c], 1.0f, 1e-5) << c;
      ++ramp;
    }
    EXPECT_NEAR(next[c], m150[(c + 720 - 120) % 720], 1e-4) << c;
    EXPECT_EQ(m150[3 * 720 + c], m150[c]);
  }
  EXPECT_GT(ramp, 4);
  EXPECT_NE(face150, nullptr);
}

// Face masks: 150 and 210 sum to 1 across 175..185 degrees, lens i + 1 is lens
// i turned by 60 degrees, mode 1 with an odd lens index is all zero, and a
// height beyond the side fills only the square's rows.
TEST(DewarpMasks, FaceMasks) {
  cor::Dewarp d;
  d.configure({}, {}, 60, 90, 0);
  for (int face = 0; face < 6; ++face) {
    const float* a = d.createFaceMask150(0, face);
    const float* b = d.createFaceMask210(0, face);
    const float* shifted = d.createFaceMask210(1, face);
    for (int r = 0; r < 60; ++r) {
      for (int c = 0; c < 60; ++c) {
        float v[3];
        cor::cubeFaceDirection(face, (2.0f * c - 60) / 60, (60 - 2.0f * r) / 60, v);
        const double L = std::fmod(std::atan2(v[1], v[0]) * 180.0 / kPi + 360.0, 360.0);
        const int p = r * 60 + c;
        if (L > 175.5 && L < 184.5) { EXPECT_NEAR(a[p] + b[p], 1.0f, 1e-5); }
        // Lens 1 at L is lens 0 at L + 60.
        const double L0 = std::fmod(L + 60.0, 360.0);
        const float want = L0 <= 175 || L0 >= 245 ? 0.0f
                           : L0 <= 185            ? static_cast<float>((L0 - 175) / 10)
                           : L0 <= 235            ? 1.0f
                                                  : static_cast<float>(1 - (L0 - 235) / 10);
        EXPECT_NEAR(shifted[p], want, 1e-3) << face << " " << r << " " << c;
      }
    }
  }
  const float* odd = d.createFaceMask(1, 0, 1);
  for (int p = 0; p < 3600; ++p) ASSERT_EQ(odd[p], 0.0f);
}

// The seam mask against the angle from each seam plane's normal: 1 up to 87
// degrees, 0.5 at 90, 0 beyond 93.
TEST(DewarpMasks, SeamMaskFollowsTheAngleFromTheSeam) {
  cor::Dewarp d;
  d.parseOffset(kOffset);
  const int W = 360, H = 180;
  d.configure({}, {}, W, H, 0);
  const float* m = d.createSeamMask(0, 0);
  ASSERT_NE(m, nullptr);
  // Two lenses: step 180, h = 0; both planes have the normal (1, 0, 0).
  int atNinety = 0;
  for (int r = 0; r < H; ++r) {
    for (int c = 0; c < W; ++c) {
      const double theta = r * kPi / H, phi = 2 * kPi - c * 2 * kPi / W;
      const double beta = std::acos(-std::cos(phi) * std::sin(theta)) * 180.0 / kPi;
      const float w = m[r * W + c];
      if (beta < 86.9) { EXPECT_EQ(w, 1.0f); }
      if (beta > 93.1) { EXPECT_EQ(w, 0.0f); }
      if (std::fabs(beta - 90.0) < 0.01) {
        EXPECT_NEAR(w, 0.5f, 0.01);
        ++atNinety;
      }
    }
  }
  EXPECT_GT(atNinety, 0);
}

}  // namespace
