// The Steadix lens model against the lens-type polynomial in closed form, its
// mounting rotation against Eigen, and the offset texts.
#include <clocale>
#include <cmath>
#include <locale>
#include <memory>
#include <string>
#include <vector>

#include <Eigen/Geometry>
#include <gtest/gtest.h>
#if COR_WITH_CUDA
#include <cuda_runtime.h>
#endif

#include "Source/LensTables.h"
#include "rir/gpu_availability.h"
#include "steadix/fisheye_model.h"

namespace steadix {
namespace {

// Horner's scheme over five coefficients with the constant term in c[0], so c must hold at least
// five values. For {0, 2, 1, 0, 0} and x = 3 the sum goes 0, 0, 1, 5, 15.
double Poly(const std::vector<double>& c, double x) {
  double s = 0;
  for (int k = 4; k >= 0; --k) s = s * x + c[k];
  return s;
}

TEST(FisheyeModelTest, ProjectionFollowsTheLensPolynomial) {
  const int types[] = {3, 12, 16, 19, 24, 528};
  // The angles off the axis reach past the side: z = 0 is 90 degrees, and {0.5, 0.0, -1.0} is
  // about 153 degrees, beyond the 105 degree half field of type 16, so the clamp below is
  // exercised too.
  const double directions[][3] = {{0.3, 0.1, 1.0}, {-0.7, 0.4, 0.2}, {0.1, -0.9, -0.1},
                                  {1.0, 1.0, 0.0}, {-0.2, -0.3, 0.9}, {0.5, 0.0, -1.0}};
  for (int type : types) {
    std::vector<double> c;
    orxrender::ResolveLensDistortionCoefficients(c, type);
    const double fov = orxrender::ResolveLensFovDegrees(type);
    for (int mirrored = 0; mirrored <= 1; ++mirrored) {
      FisheyeImageModel m(type, 1003.5, 987.25, 950.0, 0, 0, 0, 2000, 1900);
      if (mirrored) m.SetMirrored();
      for (const auto& d : directions) {
        const double theta = std::atan2(std::hypot(d[0], d[1]), d[2]) * 180.0 / M_PI;
        const double psi = std::atan2(d[1], d[0]);
        // The polynomial takes degrees and is scaled so that half the field of view lands exactly
        // on the radius. Wider angles are held there: for type 16, 153 degrees is read as 105 and
        // r is 950.
        const double r = Poly(c, std::min(theta, fov / 2)) / Poly(c, fov / 2) * 950.0;
        // Mirroring flips the horizontal offset about the centre, before the division by the
        // width, and leaves v alone. With r = 950 and psi = 0, u is 0.97675 plain and 0.02675
        // mirrored.
        const double u = ((mirrored ? -1 : 1) * std::cos(psi) * r + 1003.5) / 2000.0;
        const double v = (std::sin(psi) * r + 987.25) / 1900.0;
        const float df[3] = {float(d[0]), float(d[1]), float(d[2])};
        float uv[2], u2, v2;
        m.ProjectToImage(df, uv);
        const float angle = m.ProjectToImageWithAngle(df, u2, v2);
        SCOPED_TRACE(testing::Message() << "type " << type << " mirrored " << mirrored << " theta " << theta);
        EXPECT_NEAR(uv[0] * 2000.0, u * 2000.0, 0.02);
        EXPECT_NEAR(uv[1] * 1900.0, v * 1900.0, 0.02);
        EXPECT_NEAR(u2 * 2000.0, u * 2000.0, 0.02);
        EXPECT_NEAR(v2 * 1900.0, v * 1900.0, 0.02);
        // The returned angle is in radians and is not held at half the field of view, although the
        // radius is.
        EXPECT_NEAR(angle, theta * M_PI / 180.0, 1e-6);
        // This method takes degrees and measures the radius in half image widths, so 950 pixels in
        // a 2000 pixel image give 0.95.
        EXPECT_NEAR(m.AngleToNormalizedRadius(std::min(theta, fov / 2)), 2 * r / 2000.0, 1e-5);
      }
    }
  }
  // The optical axis lands on the centre when c0 is 0.
  FisheyeImageModel m(16, 700, 600, 500, 0, 0, 0, 1400, 1200);
  float uv[2];
  // On the axis x and y are both zero, so the azimuth has no meaning; dividing by their length
  // would give NaN and fail both checks.
  const float axis[3] = {0, 0, 1};
  m.ProjectToImage(axis, uv);
  EXPECT_FLOAT_EQ(uv[0], 0.5f);
  EXPECT_FLOAT_EQ(uv[1], 0.5f);
}

TEST(FisheyeModelTest, RotateMatrixIsTheProductOfAxisRotations) {
  struct Case {
    float a1, a2, a3;
    bool halfTurn;
  };
  const Case cases[] = {{0, 0, 0, false}, {0, 0, 180, false}, {12.5f, -3, 7, false},
                        {-90, 45, 30, true}, {179, -89, 359, true}};
  for (const Case& c : cases) {
    FisheyeImageModel m;
    m.angles[0] = c.a1;
    m.angles[1] = c.a2;
    m.angles[2] = c.a3;
    m.halfTurn = c.halfTurn;
    const double k = M_PI / 180.0;
    // Read from the right: the third angle turns about X first, then the first about Z, then the
    // second plus 90 degrees about Y. Zero angles are therefore not the identity; they carry (0,
    // 0, 1) to (1, 0, 0).
    Eigen::Matrix3d e = (Eigen::AngleAxisd((c.a2 + 90) * k, Eigen::Vector3d::UnitY()) *
                         Eigen::AngleAxisd(c.a1 * k, Eigen::Vector3d::UnitZ()) *
                         Eigen::AngleAxisd(c.a3 * k, Eigen::Vector3d::UnitX()))
                            .toRotationMatrix();
    // Multiplied on the right, the half turn acts on a vector before the three mounting rotations.
    // On the left it would turn the finished result instead.
    if (c.halfTurn) e = e * Eigen::AngleAxisd(M_PI, Eigen::Vector3d::UnitZ()).toRotationMatrix();
    const glm::mat4 r = m.RotateMatrix();
    for (int row = 0; row < 4; ++row) {
      for (int col = 0; col < 4; ++col) {
        const double expected = row < 3 && col < 3 ? e(row, col) : (row == col ? 1.0 : 0.0);
        // glm indexes the column first, Eigen the row. Equal index orders would compare with the
        // transpose, which is the inverse rotation.
        EXPECT_NEAR(r[col][row], expected, 2e-6) << row << "," << col;
      }
    }
  }
}

// A numpunct that writes and reads a decimal comma, as some user locales do.
struct CommaNumbers : std::numpunct<char> {
  // A stream with this facet stops at the dot, so "1440.5" would be read as 1440.
  char do_decimal_point() const override { return ','; }
};

TEST(FisheyeModelTest, ParsesTheOffsetLayouts) {
  // C++ streams default to a comma locale; the parser must not care.
  const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new CommaNumbers));
  std::vector<std::shared_ptr<FisheyeModel>> models;
  ParseFisheyeModels(
      "2_1440.5_1441.25_1439.75_1.5_-2.5_0.5_1430_4330_1442_-1_2_178.5_5760_2880_528", models);
  // The global locale goes back before the first ASSERT, because a failing ASSERT leaves the test
  // at once and would pass the comma on to later tests.
  std::locale::global(previous);
  ASSERT_EQ(models.size(), 2u);
  auto* a = dynamic_cast<FisheyeImageModel*>(models[0].get());
  auto* b = dynamic_cast<FisheyeImageModel*>(models[1].get());
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->radius, 1440.5);
  EXPECT_EQ(a->cx, 1441.25);
  EXPECT_EQ(a->cy, 1439.75);
  EXPECT_EQ(a->angles[0], 1.5f);
  EXPECT_EQ(a->angles[1], -2.5f);
  EXPECT_EQ(a->angles[2], 0.5f);
  // The text gives the size of both images side by side, so each lens gets 5760 / 2 = 2880, and
  // lens 1's centre moves to its own image: 4330 - 2880 = 1450.
  EXPECT_EQ(a->width, 2880);
  EXPECT_EQ(b->width, 2880);
  EXPECT_EQ(a->height, 2880);
  EXPECT_EQ(b->cx, 4330 - 2880);
  EXPECT_EQ(b->angles[2], 178.5f);
  EXPECT_EQ(a->lensType, 16);
  EXPECT_EQ(a->fieldOfView, 210.0);
  EXPECT_EQ(a->mirrored, 0);

  // Types 13 and 17 mirror lens 0 only.
  ParseFisheyeModels("2_500_480_500_0_0_0_500_1440_500_0_0_180_1920_960_13", models);
  ASSERT_EQ(models.size(), 2u);
  EXPECT_EQ(models[0]->mirrored, 1);
  EXPECT_EQ(models[1]->mirrored, 0);
  // Both centres are at 480 of 960, so u is 0.5 there and the side it falls on shows the sign
  // given to x. Lens 1's 180 degree angle does not enter, since projection works in the lens's own
  // frame.
  const float dir[3] = {1, 0, 1};
  float u0, v0, u1, v1;
  models[0]->ProjectToImageWithAngle(dir, u0, v0);
  models[1]->ProjectToImageWithAngle(dir, u1, v1);
  EXPECT_LT(u0, 0.5f);
  EXPECT_GT(u1, 0.5f);

  ParseFisheyeModels("1_700_710_720_1_2_3_1400_1440_1041", models);
  ASSERT_EQ(models.size(), 1u);
  EXPECT_EQ(models[0]->width, 1400);
  EXPECT_EQ(models[0]->height, 1440);
  // The low byte is the lens type: 1041 is 4 * 256 + 17, so 17.
  EXPECT_EQ(dynamic_cast<FisheyeImageModel&>(*models[0]).lensType, 1041 & 0xFF);

  // Six lenses of nine numbers and of twelve, plus the trailing word.
  for (int per : {9, 12}) {
    std::string text = "6";
    for (int i = 0; i < 6; ++i) {
      text += "_" + std::to_string(400 + i) + "_500_600_1_2_3_1200.9_1000.2_" + std::to_string(30 + i);
      if (per == 12) text += "_0_0_0";
    }
    // Here every lens carries its own type, and the last lens must report 35; the low byte of the
    // trailing word would give 0.
    text += "_65536";
    ParseFisheyeModels(text, models);
    ASSERT_EQ(models.size(), 6u) << per;
    auto& m5 = dynamic_cast<FisheyeImageModel&>(*models[5]);
    EXPECT_EQ(m5.radius, 405);
    // Fractional sizes are cut, not rounded: 1200.9 becomes 1200.
    EXPECT_EQ(m5.width, 1200);
    EXPECT_EQ(m5.height, 1000);
    EXPECT_EQ(m5.lensType, 35);
  }

  // Sizes beyond the int range saturate.
  ParseFisheyeModels("1_700_710_720_1_2_3_1e30_-1e30_5e40", models);
  ASSERT_EQ(models.size(), 1u);
  EXPECT_EQ(models[0]->width, 2147483647);
  EXPECT_EQ(models[0]->height, -2147483647 - 1);

  // Texts that change nothing.
  const std::vector<std::shared_ptr<FisheyeModel>> kept = models;
  // The long two-lens and one-lens texts are each one number short: after the count they need 2 *
  // 6 + 3 = 15 and 6 + 3 = 9 numbers.
  for (const char* bad : {"", "x_1_2", "3_1_2_3_4_5_6_7_8_9_10", "2_1_2_3_4_5_6_7_8_9_10_11_12_13_14",
                          "6_1_2_3", "1_1_2_3_4_5_6_7_8"}) {
    ParseFisheyeModels(bad, models);
    // This compares pointers, so the very same model objects must remain; equal copies would fail.
    EXPECT_EQ(models, kept) << bad;
  }
}

TEST(FisheyeModelTest, PairRoundTripsThroughTheTwoLensText) {
  const std::string offset =
      "2_1440.000_1441.500_1439.250_0.500_-1.000_0.250_1435.000_4321.000_1442.000_-0.500_1.000_179.500_5760_2880_528";
  FisheyeModelPair pair;
  ASSERT_TRUE(pair.FromOffset(offset));
  EXPECT_EQ(pair.lensType & 0xFF, 16);
  EXPECT_EQ(pair.subVersion, pair.lensType >> 8);
  EXPECT_EQ(pair.typeValue, 10);
  // Whole-frame values: lens 1's centre is in the frame's coordinates.
  EXPECT_FLOAT_EQ(pair.lens1.cx, 4321.0);
  EXPECT_FLOAT_EQ(pair.lens0.angles[2], 0.25f);
  EXPECT_FLOAT_EQ(pair.lens1.angles[2], 179.5f);

  const std::string text = pair.ToOffsetString();
  std::vector<std::shared_ptr<FisheyeModel>> models;
  ParseFisheyeModels(text, models);
  ASSERT_EQ(models.size(), 2u) << text;
  auto& a = dynamic_cast<FisheyeImageModel&>(*models[0]);
  auto& b = dynamic_cast<FisheyeImageModel&>(*models[1]);
  EXPECT_EQ(a.radius, 1440);
  EXPECT_EQ(a.cx, 1441.5);
  // The pair writes whole-frame centres, and parsing takes off half the frame width again: 4321 -
  // 2880 = 1441.
  EXPECT_EQ(b.cx, 4321 - pair.lens0.width / 2);
  EXPECT_EQ(b.radius, 1435);
  EXPECT_EQ(b.angles[0], -0.5f);
  EXPECT_EQ(b.angles[2], 179.5f);
  EXPECT_EQ(a.lensType, 16);
  EXPECT_EQ(a.width * 2, pair.lens0.width);

  EXPECT_FALSE(FisheyeModelPair().FromOffset(""));
  EXPECT_FALSE(FisheyeModelPair().FromOffset("not an offset"));

  pair.lens0.height = 2881;
  pair.HalveHeights();
  EXPECT_EQ(pair.lens0.height, 1440);
}

TEST(FisheyeModelTest, HalveHeightAndGpuRecord) {
  FisheyeImageModel m(19, 1000, 2000, 900, 0, 0, 0, 1920, 2881);
  m.HalveHeight();
  EXPECT_EQ(m.height, 1440);
  // The centre moves up by the new height, not the old one: 2881 halves to 1440, and 2000 - 1440 =
  // 560.
  EXPECT_EQ(m.cy, 2000 - 1440);
  FisheyeImageModel n(16, 1000, 2000, 900, 0, 0, 0, 1152, 2881);
  n.HalveHeight();
  // This type 16 model, 1152 wide, gets a further 24.5 pixels: 584.5 where the model above gets
  // 560.
  EXPECT_FLOAT_EQ(n.cy, 2000 + 24 + 0.5 - 1440);

  n.SetMirrored();
  const auto r = n.PackLenModel();
  EXPECT_FLOAT_EQ(r.coefficients[1], 0.018393f);
  EXPECT_EQ(r.fieldOfView, 210.0f);
  EXPECT_EQ(r.radius, 900.0f);
  EXPECT_EQ(r.width, 1152);
  EXPECT_EQ(r.height, 1440);
  EXPECT_EQ(r.mirrored, 1);

  // A lens type without table rows.
  FisheyeImageModel none(5);
  EXPECT_EQ(none.fieldOfView, 0.0);
  EXPECT_EQ(none.polynomial[1], 1.0);
}

#if COR_WITH_CUDA
TEST(FisheyeModelTest, UploadLenModelAllocatesOnlyWhenAsked) {
  if (!rir::IsCudaAvailable()) GTEST_SKIP() << "no CUDA device answers on this machine";
  FisheyeImageModel m(16, 1000, 990, 900, 0, 0, 0, 2000, 1980);
  cuda::compatible::LenModel* device = nullptr;
  ASSERT_TRUE(m.UploadLenModel(&device));
  ASSERT_NE(device, nullptr);
  cuda::compatible::LenModel* first = device;
  // Changing a field between the uploads lets the copy read back below show that the second call
  // refreshed the existing record: 1001, not 1000.
  m.cx = 1001;
  ASSERT_TRUE(m.UploadLenModel(&device));
  EXPECT_EQ(device, first);
  cuda::compatible::LenModel back{};
  ASSERT_EQ(cudaMemcpy(&back, device, sizeof(back), cudaMemcpyDeviceToHost), cudaSuccess);
  EXPECT_EQ(back.cx, 1001.0f);
  EXPECT_EQ(back.height, 1980);
  // The caller owns the device record that the first upload allocated, and gives it back here.
  ReleaseLenModel(device);
}
#endif

}  // namespace
}  // namespace steadix
