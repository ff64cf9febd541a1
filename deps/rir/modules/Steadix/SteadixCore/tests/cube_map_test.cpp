// The lens cube map: texels against a direct projection, face choice, edge
// clamping and the weight ramp; resampling under a rotation, lens images drawn
// into cube images and the host packings of a lens model.
#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include "Source/LensTables.h"

#include "steadix/cubic2fisheye_map.h"
#include "steadix_test_util.h"

namespace steadix {
namespace {

// Checks the cube map by rebuilding its numbers independently. TexelDirection gives the ray of a
// texel, the lens matrix turns it into the lens frame, and the closed-form projection with a
// weight formula says what u, v and w have to be there. The first tests cover the table and its
// lookups, and the later ones reuse the same ray path through ExpectedTexel for resampled tables
// and rendered images. Counters of compared texels keep the loops with skips from passing without
// having compared enough. The last test stands apart and compares packed lens parameters bit by
// bit.
const float kStitcherRotation[9] = {-1, 0, 0, 0, -1, 0, 0, 0, 1};
const float kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

// Views the whole matrix as one row of floats so that the channels are counted too. The data has
// to be CV_32F and continuous, because the row steps are ignored.
int NonZero(const cv::Mat& data) {
  return cv::countNonZero(cv::Mat(1, int(data.total() * data.channels()), CV_32F, data.data));
}

// Ray through texel (i, j) of a face, not normalised. Index S/2 lies on the face axis, so the grid
// is not symmetric: with S = 64 and focal 0.95, column 0 gives -64/60.8 = -1.053 and column 63
// gives 62/60.8 = 1.020. Values beyond 1 in size belong to a neighbouring face when looked up.
Eigen::Vector3d TexelDirection(int face, int i, int j, int S, float focal) {
  const double s = 1.0 / (S * focal);
  const double x = (2 * j - S) * s, y = (2 * i - S) * s;
  switch (face) {
    case 0: return {1, y, -x};
    case 1: return {-1, y, x};
    case 2: return {x, 1, -y};
    case 3: return {x, -1, y};
    case 4: return {x, y, 1};
    default: return {-x, y, -1};
  }
}

TEST(CubeMapTest, TexelsAreTheDirectProjection) {
  FisheyeImageModel lens(16, 961.5, 958.25, 955, 1.5f, -2.0f, 178.0f, 1920, 1920);
  lens.halfTurn = 1;
  Cubic2FisheyeMap cube;
  cube.Init(lens, kStitcherRotation, 64, 0.95f);
  ASSERT_EQ(cube.Size(), 64);
  const Eigen::Matrix3d M = test::LensMatrix(lens, kStitcherRotation);
  // The full-weight limit and the outer limit add up to 180°, so the weights at θ and 180° - θ add
  // up to 1: 80° gives 25/30 and 100° gives 5/30.
  const double inner = 180 - 105, outer = 105;
  int checked = 0;
  for (int f = 0; f < 6; ++f) {
    for (int i = 0; i < 64; i += 3) {
      for (int j = 0; j < 64; j += 5) {
        const test::LensPixel p = test::ProjectClosedForm(lens, M * TexelDirection(f, i, j, 64, 0.95f));
        const CubeTexel t = cube.Face(f).at<CubeTexel>(i, j);
        const double w = p.thetaDegrees < inner ? 1 : p.thetaDegrees < outer ? (outer - p.thetaDegrees) / 30 : 0;
        // Texels store positions as fractions of the image size; scaling by 1920 puts the
        // tolerance in pixels.
        ASSERT_NEAR(t.u * 1920, p.x, 0.05) << f << " " << i << " " << j;
        ASSERT_NEAR(t.v * 1920, p.y, 0.05);
        ASSERT_NEAR(t.w, w, 1e-4);
        // A lookup along a texel centre reads that texel (border texels with a
        // focal below 1 look into the neighbouring face's quadrant).
        if (std::abs(2 * i - 64) >= 60 || std::abs(2 * j - 64) >= 60) continue;
        // The factor 2.5 makes the ray longer without turning it, so the lookup must depend on
        // direction alone.
        const Eigen::Vector3d d = TexelDirection(f, i, j, 64, 0.95f) * 2.5;
        const float df[3] = {float(d.x()), float(d.y()), float(d.z())};
        const CubeTexel l = cube.LookupDirection(df);
        ASSERT_NEAR(l.u, t.u, 1e-4);
        ASSERT_NEAR(l.v, t.v, 1e-4);
        ASSERT_NEAR(l.w, t.w, 1e-3);
        ++checked;
      }
    }
  }
  // The steps and the border skip leave 20 rows and 12 columns on each of six faces, 1440 texels
  // in all.
  EXPECT_GT(checked, 1000);
}

TEST(CubeMapTest, FaceTiesAndEdgeClamping) {
  Cubic2FisheyeMap cube(8, 1.0f);
  // Face f holds (column, row, f).
  for (int f = 0; f < 6; ++f) {
    cv::Mat face = cube.Face(f);
    for (int i = 0; i < 8; ++i) {
      // Writing through the matrix returned by Face changes the cube itself, which the lookups
      // below depend on. As w is constant over a face, the w of a lookup names the face that was
      // chosen.
      for (int j = 0; j < 8; ++j) face.at<CubeTexel>(i, j) = CubeTexel{float(j), float(i), float(f)};
    }
  }
  struct Tie {
    float d[3];
    int face;
  };
  // Equal magnitudes are settled in the order y, z, x: (1, 1, 1) goes to face 2, (1, -0.5, 1) to
  // face 4, and an x face wins only when x is strictly largest.
  const Tie ties[] = {{{1, 1, 0.5f}, 2},  {{-1, -1, 0}, 3},   {{1, -0.5f, 1}, 4}, {{-1, 0, -1}, 5},
                      {{0.2f, 1, 1}, 2},  {{0, -1, -1}, 3},   {{1, 1, 1}, 2},     {{1, 0.1f, 0}, 0},
                      {{-1, 0.1f, 0.2f}, 1}, {{0, 0, 1}, 4}};
  for (const Tie& t : ties) {
    EXPECT_EQ(cube.LookupDirection(t.d).w, float(t.face)) << t.d[0] << "," << t.d[1] << "," << t.d[2];
  }
  struct At {
    float column, row, u, v;
  };
  // Positions inside the face are interpolated, so 3.25 comes back as 3.25. Outside it each axis
  // is clamped separately to 0..7: (11, 2.5) reads (7, 2.5), and (-1, 30) reads (0, 7).
  const At at[] = {{3.25f, 4.5f, 3.25f, 4.5f}, {7.0f, 2.5f, 7, 2.5f}, {11.0f, 2.5f, 7, 2.5f},
                   {-2.0f, 1.25f, 0, 1.25f},   {2.5f, -1.0f, 2.5f, 0}, {9, 9, 7, 7}, {-1, 30, 0, 7}};
  for (const At& a : at) {
    const CubeTexel t = cube.Sample(1, a.column, a.row);
    EXPECT_FLOAT_EQ(t.u, a.u) << a.column << "," << a.row;
    EXPECT_FLOAT_EQ(t.v, a.v) << a.column << "," << a.row;
    EXPECT_EQ(t.w, 1.0f);
  }
}

TEST(CubeMapTest, WeightRampAndLensesWithoutAFieldOfView) {
  struct Case {
    int lensType;  // 12: 200°, 3: 170°
    double theta;
    float w;
  };
  // At 200° the ramp runs from 80° to 100°, so 85° gives 15/20 = 0.75. At 170° the full-weight
  // limit, 180 - 85 = 95°, lies beyond the half field of 85°, so there is no ramp but a step at
  // 95°, which 94° and 96° bracket.
  const Case cases[] = {{12, 60, 1}, {12, 80, 1}, {12, 85, 0.75f}, {12, 90, 0.5f}, {12, 100, 0}, {12, 120, 0},
                        {3, 80, 1},  {3, 94, 1},  {3, 96, 0},      {3, 150, 0}};
  for (int lensType : {12, 3}) {
    FisheyeImageModel lens(lensType, 500, 500, 480, 0, 0, 0, 1000, 1000);
    Cubic2FisheyeMap cube;
    // With 256 texels a step is at most about 0.45°, fine enough for samples 1° from the step at
    // 95° not to blend across it.
    cube.Init(lens, kIdentity, 256, 1.0f);
    const Eigen::Matrix3d M = test::LensMatrix(lens, kIdentity);
    for (const Case& c : cases) {
      if (c.lensType != lensType) continue;
      for (double psi : {0.3, 2.0, 4.4}) {
        const double t = c.theta * M_PI / 180;
        const Eigen::Vector3d s(std::sin(t) * std::cos(psi), std::sin(t) * std::sin(psi), std::cos(t));
        // The transpose undoes the rotation M, taking the chosen lens-frame direction back to the
        // cube frame that lookups expect.
        const Eigen::Vector3d d = M.transpose() * s;
        const float df[3] = {float(d.x()), float(d.y()), float(d.z())};
        EXPECT_NEAR(cube.LookupDirection(df).w, c.w, 0.02) << lensType << " at " << c.theta;
      }
    }
  }

  // Before the first Init, and for a lens type without a field of view, every
  // texel is (0, 0, 0).
  Cubic2FisheyeMap cube(16, 1.0f);
  EXPECT_EQ(NonZero(cube.Data()), 0);
  const float data0 = cube.Data().ptr<float>()[0];
  EXPECT_EQ(data0, 0.0f);
  cube.Init(FisheyeImageModel(12, 500, 500, 480, 0, 0, 0, 1000, 1000), kIdentity, 16, 1.0f);
  const uchar* before = cube.Data().data;
  // The table must be filled here, or the zero count after the next Init would not show that old
  // texels are cleared.
  EXPECT_GT(NonZero(cube.Data()), 0);
  cube.Init(FisheyeImageModel(5, 500, 500, 480, 0, 0, 0, 1000, 1000), kIdentity, 16, 1.0f);
  EXPECT_EQ(cube.Data().data, before);  // same size: no new table
  EXPECT_EQ(NonZero(cube.Data()), 0);
  cube.Init(FisheyeImageModel(12, 500, 500, 480, 0, 0, 0, 1000, 1000), kIdentity, 24, 1.0f);
  EXPECT_EQ(cube.Size(), 24);
  EXPECT_EQ(cube.Face(5).rows, 24);
  EXPECT_EQ(cube.Stacked().rows, 6 * 24);
  // Faces lie one below another in the stacked table, face f starting at row f * S, and Face
  // returns a view of that memory.
  EXPECT_EQ(cube.Face(2).data, cube.Stacked().ptr(2 * 24));
}

// Expected texel of a lens-frame direction: pixel position and weight.
struct Expected {
  test::LensPixel p;
  double w;
};
// For a 210° lens, half is 105 and inner is 75, so θ = 95° weighs 10/30. With a field of 180° or
// less the ramp branch cannot be reached, which also keeps its divisor from being zero or
// negative. Use it only for lens types that have a field of view.
Expected ExpectedTexel(const FisheyeImageModel& lens, const Eigen::Vector3d& s) {
  const test::LensPixel p = test::ProjectClosedForm(lens, s);
  const double half = lens.fieldOfView / 2, inner = 180 - half;
  const double w = p.thetaDegrees < inner ? 1 : p.thetaDegrees < half ? (half - p.thetaDegrees) / (2 * half - 180) : 0;
  return {p, w};
}

// Element (r, c) goes to out[c * 3 + r], so m(0, 1) lands in out[3]. Resample reads its rotation
// in this order; a row-major copy would turn the opposite way.
void ColumnMajor(const Eigen::Matrix3d& m, float* out) {
  for (int c = 0; c < 3; ++c) {
    for (int r = 0; r < 3; ++r) out[c * 3 + r] = float(m(r, c));
  }
}

TEST(CubeMapTest, ResampleTurnsTheLensByTheRotation) {
  FisheyeImageModel lens(16, 961.5, 958.25, 955, 1.5f, -2.0f, 178.0f, 1920, 1920);
  lens.halfTurn = 1;
  Cubic2FisheyeMap cube;
  cube.Init(lens, kStitcherRotation, 64, 0.95f);
  const Eigen::Matrix3d M = test::LensMatrix(lens, kStitcherRotation);
  struct Case {
    Eigen::Matrix3d turn;
    int size;
    float focal;
  };
  // The identity case keeps size and focal, so rays meet source texels head on. The quarter turn
  // about y carries +z to +x, so face 4 of the target reads face 0 of the source. The last case
  // mixes all axes.
  const Case cases[] = {
      {Eigen::Matrix3d::Identity(), 64, 0.95f},
      {Eigen::AngleAxisd(M_PI / 2, Eigen::Vector3d::UnitY()).toRotationMatrix(), 48, 1.0f},
      {Eigen::AngleAxisd(0.52, Eigen::Vector3d(1, 2, 3).normalized()).toRotationMatrix(), 40, 0.95f},
  };
  for (const Case& c : cases) {
    float turn[9];
    ColumnMajor(c.turn, turn);
    Cubic2FisheyeMap target(c.size, c.focal);
    cube.Resample(target, turn);
    ASSERT_EQ(target.Size(), c.size);
    int seen = 0;
    for (int f = 0; f < 6; ++f) {
      for (int i = 0; i < c.size; ++i) {
        for (int j = 0; j < c.size; ++j) {
          // The rotation acts on the target's ray before the lens matrix, and the ray uses the
          // target's own size and focal, not the source's.
          const Expected e = ExpectedTexel(lens, M * c.turn * TexelDirection(f, i, j, c.size, c.focal));
          const CubeTexel t = target.Face(f).at<CubeTexel>(i, j);
          ASSERT_NEAR(t.w, e.w, 0.03) << c.size << " " << f << " " << i << " " << j;
          // Within the ramp and outside the lens only the weight is compared, not the position.
          if (e.w < 1) continue;
          ASSERT_NEAR(t.u * 1920, e.p.x, 0.5) << c.size << " " << f << " " << i << " " << j;
          ASSERT_NEAR(t.v * 1920, e.p.y, 0.5) << c.size << " " << f << " " << i << " " << j;
          ++seen;
        }
      }
    }
    EXPECT_GT(seen, c.size * c.size);
  }
}

TEST(CubeMapTest, LensImageDrawnIntoACubeImage) {
  FisheyeImageModel lens(12, 961.5, 958.25, 955, 1.5f, -2.0f, 178.0f, 1920, 1920);
  Cubic2FisheyeMap cube;
  cube.Init(lens, kStitcherRotation, 64, 0.95f);
  const Eigen::Matrix3d M = test::LensMatrix(lens, kStitcherRotation);

  // A float source linear in the pixel position: bilinear sampling gives the
  // sampled position back.
  cv::Mat ramp(1920, 1920, CV_32FC3);
  for (int y = 0; y < ramp.rows; ++y) {
    for (int x = 0; x < ramp.cols; ++x) ramp.at<cv::Vec3f>(y, x) = cv::Vec3f(x / 1920.f, y / 1920.f, 0.25f);
  }
  const int n = 40;
  cv::Mat image;
  cube.RenderCubeImage(ramp, image, n);
  ASSERT_EQ(image.type(), CV_32FC4);
  ASSERT_EQ(image.rows, n);
  ASSERT_EQ(image.cols, 6 * n);
  int seen = 0, empty = 0;
  for (int f = 0; f < 6; ++f) {
    for (int i = 0; i < n; ++i) {
      for (int j = 0; j < n; ++j) {
        const Expected e = ExpectedTexel(lens, M * TexelDirection(f, i, j, n, 0.95f));
        // In the image the faces stand side by side in one row, unlike the stacked table, hence
        // the column offset f * n.
        const cv::Vec4f t = image.at<cv::Vec4f>(i, f * n + j);
        ASSERT_NEAR(t[3], e.w, 0.03) << f << " " << i << " " << j;
        // A lookup blends neighbouring texels, so some weight can leak past the edge. One cell of
        // this 64-texel cube is about 1.9° wide and 2.7° across its diagonal, so from 3° outside
        // an exact zero is due.
        if (e.p.thetaDegrees > lens.fieldOfView / 2 + 3) {
          ASSERT_EQ(t, cv::Vec4f(0, 0, 0, 0)) << f << " " << i << " " << j;
          ++empty;
        } else if (e.w == 1) {
          ASSERT_NEAR(t[0] * 1920, e.p.x, 0.5) << f << " " << i << " " << j;
          ASSERT_NEAR(t[1] * 1920, e.p.y, 0.5) << f << " " << i << " " << j;
          ASSERT_FLOAT_EQ(t[2], 0.25f);
          ++seen;
        }
      }
    }
  }
  EXPECT_GT(seen, n * n);
  EXPECT_GT(empty, n * n / 2);

  // An 8-bit source of four channels is read as value / 255, the first three.
  const cv::Mat flat(300, 300, CV_8UC4, cv::Scalar(10, 128, 255, 7));
  FisheyeImageModel small(12, 150, 150, 140, 0, 0, 0, 300, 300);
  Cubic2FisheyeMap smallCube(32, 1.0f);
  smallCube.Init(small, kIdentity, 32, 1.0f);
  // The image still holds the earlier 40 by 240 result; the column offsets below need it resized
  // to 32 by 192.
  smallCube.RenderCubeImage(flat, image, 32);
  const Eigen::Matrix3d Ms = test::LensMatrix(small, kIdentity);
  int inside = 0;
  for (int f = 0; f < 6; ++f) {
    for (int i = 0; i < 32; ++i) {
      for (int j = 0; j < 32; ++j) {
        if (ExpectedTexel(small, Ms * TexelDirection(f, i, j, 32, 1.0f)).w < 1) continue;
        const cv::Vec4f t = image.at<cv::Vec4f>(i, f * 32 + j);
        ASSERT_NEAR(t[0], 10 / 255.0, 1e-6);
        ASSERT_NEAR(t[1], 128 / 255.0, 1e-6);
        ASSERT_NEAR(t[2], 1.0, 1e-6);
        ASSERT_NEAR(t[3], 1.0, 1e-3);
        ++inside;
      }
    }
  }
  EXPECT_GT(inside, 32 * 32);

  // Sources it cannot read are refused.
  const cv::Mat refused[] = {cv::Mat(8, 8, CV_8UC1, cv::Scalar(1)), cv::Mat(8, 8, CV_16UC3, cv::Scalar::all(1)),
                             cv::Mat()};
  for (const cv::Mat& r : refused) {
    EXPECT_THROW(smallCube.RenderCubeImage(r, image, 8), cv::Exception) << r.type();
  }
  // The source is a valid one here, so the refusal is due to the face size of 0 alone.
  EXPECT_THROW(smallCube.RenderCubeImage(flat, image, 0), cv::Exception);
}

TEST(CubeMapTest, HostPackingsOfTheLensModel) {
  // The height differs from the width by one so that swapped outputs would be noticed.
  FisheyeImageModel mirrored(16, 961.5, 958.25, 955.125, 0, 0, 0, 1920, 1921);
  mirrored.SetMirrored();
  const FisheyeImageModel models[] = {mirrored, FisheyeImageModel(12, 1440.25, 1439.75, 1420.5, 0, 0, 0, 2880, 2880),
                                      FisheyeImageModel(5, 10, 20, 30, 0, 0, 0, 40, 50)};
  for (const FisheyeImageModel& m : models) {
    std::vector<double> c;
    orxrender::ResolveLensDistortionCoefficients(c, m.lensType);
    // The packed order is five distortion coefficients, field of view, centre x, centre y, radius.
    // The comparisons below are bitwise, so both order and rounding to float must match.
    const float want[9] = {float(c[0]), float(c[1]), float(c[2]), float(c[3]), float(c[4]),
                           float(orxrender::ResolveLensFovDegrees(m.lensType)), float(m.cx), float(m.cy),
                           float(m.radius)};
    const LensRecord r = PackLensRecord(m);
    // Only the leading nine floats are compared; the lens type is checked separately.
    EXPECT_EQ(std::memcmp(&r, want, sizeof(want)), 0) << m.lensType;
    EXPECT_EQ(r.lensType, m.lensType);
    // The same nine floats as the GPU record.
    const cuda::compatible::LenModel g = m.PackLenModel();
    EXPECT_EQ(std::memcmp(&g, want, sizeof(want)), 0) << m.lensType;

    // Starting at -1 exposes an output that PackLensRow leaves unwritten.
    int width = -1, height = -1, flag = -1;
    const cv::Mat row = PackLensRow(m, width, height, flag);
    ASSERT_EQ(row.type(), CV_32FC1);
    ASSERT_EQ(row.size(), cv::Size(9, 1));
    EXPECT_EQ(std::memcmp(row.data, want, sizeof(want)), 0) << m.lensType;
    EXPECT_EQ(width, m.width);
    EXPECT_EQ(height, m.height);
    EXPECT_EQ(flag, m.mirrored);
  }
}

}  // namespace
}  // namespace steadix
