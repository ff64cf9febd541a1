/*
 * Checks the fisheye projection, the mounting rotation and the offset text against independent
 * calculations. Projected points are turned back into pixel radius and polar angle and compared
 * with a double-precision polynomial, rotations are compared with Eigen's, and offset text is
 * split and parsed again. Lens and TwoLensModel build the shared fixtures; the last test repeats
 * the text check under a locale with decimal commas and has to restore the process-wide locale
 * before it parses.
 */
#include "CameraModel/FisheyeModel.h"

#include <gtest/gtest.h>

#include <Eigen/Geometry>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <locale>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "Source/LensTables.h"
#include "Source/OffsetText.h"

namespace {

using orxrender::FisheyeImageModel;
using orxrender::FisheyeModel;

constexpr double kPi = 3.14159265358979323846;

// Coefficients and field of view come from the lens type; the circle and picture size are filled
// in afterwards because the constructor leaves them 0. Mounting angles stay 0.
FisheyeImageModel Lens(int lensType, float cx = 1520.0f, float cy = 1500.0f, float r = 1480.0f) {
  FisheyeImageModel m(ZedeVazurozaRer::ResolveLensParameters(lensType));
  m.centerX = cx;
  m.centerY = cy;
  m.radius = r;
  m.width = 3040;
  m.height = 3040;
  return m;
}

// Takes theta in degrees but phi in radians: (90, 0) gives the x axis, and theta 0 gives the
// optical axis z.
glm::vec3 Direction(double thetaDegrees, double phi) {
  const double t = thetaDegrees * kPi / 180.0;
  return glm::vec3(std::sin(t) * std::cos(phi), std::sin(t) * std::sin(phi), std::cos(t));
}

// The distance from the circle's centre (pixels) and the polar angle of a
// projected point.
void Polar(const FisheyeImageModel& m, float u, float v, double* rho, double* phi) {
  // Undoes the normalisation in ProjectClamped, which adds the centre and then divides by the
  // picture size.
  const double dx = u * m.width - m.centerX;
  const double dy = v * m.height - m.centerY;
  *rho = std::hypot(dx, dy);
  *phi = std::atan2(dy, dx);
}

// Reference value by Horner's scheme in double precision, with coefficients fetched through a
// separate lookup rather than read from the model under test.
double P(int lensType, double a) {
  std::vector<double> c;
  orxrender::ResolveLensDistortionCoefficients(c, lensType);
  return c[0] + a * (c[1] + a * (c[2] + a * (c[3] + a * c[4])));
}

TEST(FisheyeImageModel, RadiusFollowsThePolynomialAndBeyondTheEdgeStaysOnTheCircle) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> phis(-3.1, 3.1);
  for (int type : {13, 33, 41, 34, 50}) {
    const FisheyeImageModel m = Lens(type);
    const double half = orxrender::ResolveLensFovDegrees(type) * 0.5;
    EXPECT_NEAR(m.maxRadius, P(type, half), 1e-6 * std::abs(P(type, half)));
    for (int i = 1; i <= 40; ++i) {
      // The first 30 steps run up to the edge of the field and the last 10 go on to 179°. For a
      // 200° lens, step 30 is 100° and step 31 is 107.9°.
      const double theta = (i <= 30) ? half * i / 30.0 : half + (179.0 - half) * (i - 30) / 10.0;
      const double phi = phis(rng);
      float u = 0.0f;
      float v = 0.0f;
      m.Project(Direction(theta, phi), &u, &v);
      double rho = 0.0;
      double angle = 0.0;
      Polar(m, u, v, &rho, &angle);
      // Project clamps the angle, so the expected radius stops growing at the edge.
      const double expected = m.radius * P(type, std::min(theta, half)) / P(type, half);
      EXPECT_NEAR(rho, expected, 2e-3) << "type " << type << " theta " << theta;
      // Close to the centre the polar angle is mostly rounding noise. The remainder folds a
      // difference near a full turn back to 0.
      if (rho > 1.0) {
        EXPECT_NEAR(std::remainder(angle - phi, 2 * kPi), 0.0, 1e-4);
      }
      // RadiusOfAngle doesn't clamp, so the reference uses theta itself even beyond the edge.
      EXPECT_NEAR(m.RadiusOfAngle(static_cast<float>(theta)),
                  m.radius * P(type, theta) / P(type, half), 2e-3 + 1e-6 * std::pow(theta, 4));
    }
  }
}

TEST(FisheyeImageModel, AxisAndOutputs) {
  // c0 = 0: the axis lands on the centre.
  const FisheyeImageModel m = Lens(41);
  float u = -1.0f;
  float v = -1.0f;
  EXPECT_EQ(m.Project({0, 0, 1}, &u, &v), v);
  EXPECT_FLOAT_EQ(u, m.centerX / m.width);
  EXPECT_FLOAT_EQ(v, m.centerY / m.height);
  // c0 ≠ 0: ρ(0) to the right of the centre (φ = atan2(0, 0) = 0).
  const FisheyeImageModel shifted = Lens(13);
  shifted.Project({0, 0, 1}, &u, &v);
  EXPECT_NEAR(u * shifted.width - shifted.centerX, shifted.RadiusOfAngle(0.0f), 1e-3);
  // The offset is signed: this lens type has a negative radius at angle 0, so the axis lands at a
  // smaller u than the centre.
  EXPECT_LT(shifted.RadiusOfAngle(0.0f), 0.0f);
  EXPECT_FLOAT_EQ(v, shifted.centerY / shifted.height);
  // The result is v when v is asked for, else u.
  const glm::vec3 d = Direction(50, 0.7);
  m.Project(d, &u, &v);
  float only = 0.0f;
  EXPECT_EQ(m.Project(d, &only, nullptr), u);
  EXPECT_EQ(only, u);
  EXPECT_EQ(m.Project(d, nullptr, &only), v);
  EXPECT_EQ(m.Project(d), u);
}

TEST(FisheyeImageModel, MarginRefusesDirectionsFarBeyondTheEdge) {
  const FisheyeImageModel m = Lens(41);  // 200° lens
  ASSERT_EQ(m.fovDegrees, 200.0f);
  float u100 = 0.0f;
  float v100 = 0.0f;
  float u120 = 0.0f;
  float v120 = 0.0f;
  m.Project(Direction(100, 1.0), &u100, &v100);
  m.Project(Direction(120, 1.0), &u120, &v120);
  // Both directions are clamped to the 100° edge and share phi, so they meet at one point on the
  // circle, up to rounding.
  EXPECT_NEAR(u120, u100, 1e-6);
  EXPECT_NEAR(v120, v100, 1e-6);

  // Non-zero start values show that a refusal really writes the zeros.
  float u = 5.0f;
  float v = 5.0f;
  EXPECT_FALSE(m.ProjectWithMargin(Direction(120, 1.0), 10.0f, &u, &v));
  EXPECT_EQ(u, 0.0f);
  EXPECT_EQ(v, 0.0f);
  // 108° lies under the limit of 100 + 10, so it is accepted but still drawn at the edge.
  EXPECT_TRUE(m.ProjectWithMargin(Direction(108, 1.0), 10.0f, &u, &v));
  EXPECT_NEAR(u, u100, 1e-6);
  EXPECT_NEAR(v, v100, 1e-6);
  EXPECT_TRUE(m.ProjectWithMargin(Direction(60, 1.0), 10.0f, &u, &v));
  float pu = 0.0f;
  float pv = 0.0f;
  m.Project(Direction(60, 1.0), &pu, &pv);
  // Inside the field both methods run the same calculation, so exact equality is expected.
  EXPECT_EQ(u, pu);
  EXPECT_EQ(v, pv);
}

TEST(FisheyeImageModel, RotateMatrixIsTheAxisAngleProduct) {
  // Each row is yaw, pitch, roll, which is not the order in which the angles enter the product.
  const float angles[][3] = {{0, 0, 0}, {10, -20, 30}, {-90.5f, 45, 179}, {0.25f, 0.0f, -3}};
  for (const auto& a : angles) {
    FisheyeImageModel m = Lens(41);
    m.yaw = a[0];
    m.pitch = a[1];
    m.roll = a[2];
    const double k = kPi / 180.0;
    const Eigen::Matrix3d r =
        (Eigen::AngleAxisd(m.pitch * k + kPi / 2, Eigen::Vector3d::UnitY()) *
         Eigen::AngleAxisd(m.yaw * k, Eigen::Vector3d::UnitZ()) *
         Eigen::AngleAxisd(m.roll * k, Eigen::Vector3d::UnitX()))
            .toRotationMatrix();
    // The log line is part of what is tested: it must reach standard output at verbose level with
    // these labels, "rol" included. Only the one call is captured.
    testing::internal::CaptureStdout();
    const glm::mat4 g = m.RotateMatrix();
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find(" V "), std::string::npos) << log;
    EXPECT_NE(log.find("pitch:"), std::string::npos) << log;
    EXPECT_NE(log.find(", yaw:"), std::string::npos) << log;
    EXPECT_NE(log.find(", rol:"), std::string::npos) << log;
    for (int row = 0; row < 4; ++row) {
      for (int col = 0; col < 4; ++col) {
        const double expected = (row < 3 && col < 3) ? r(row, col) : (row == col ? 1.0 : 0.0);
        // glm indexes by column first and Eigen by row first. Swapping the indices would compare
        // with the transpose, which for a rotation is its inverse.
        EXPECT_NEAR(g[col][row], expected, 2e-6) << row << "," << col;
      }
    }
  }
  const glm::mat4 base = orxrender::FisheyeBaseRotation();
  const Eigen::Matrix3d b = (Eigen::AngleAxisd(kPi / 2, Eigen::Vector3d::UnitX()) *
                             Eigen::AngleAxisd(kPi / 2, Eigen::Vector3d::UnitY()))
                                .toRotationMatrix();
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col) EXPECT_NEAR(base[col][row], b(row, col), 2e-6);
}

// The lengths and angles are multiples of 1/8, so floats hold them exactly and three decimals
// print them without rounding. The code 0x129 stands for lens type 41 with variant 1.
FisheyeModel TwoLensModel() {
  FisheyeImageModel front = Lens(41, 1520.25f, 1519.5f, 1490.125f);
  front.yaw = 0.5f;
  front.pitch = -1.25f;
  front.roll = 90.0f;
  FisheyeImageModel back = Lens(41, 1518.0f, 1521.75f, 1488.5f);
  back.yaw = 179.75f;
  back.pitch = 0.0f;
  back.roll = -89.5f;
  return FisheyeModel({front, back}, 18, 0x129);
}

TEST(FisheyeModel, LensCodeAndLensAccess) {
  const FisheyeModel model = TwoLensModel();
  EXPECT_EQ(model.lensType, 41);
  EXPECT_EQ(model.variant, 1);
  EXPECT_EQ(model.fisheyeParameter, 18);
  EXPECT_FALSE(model.fisheyeFlag1);
  EXPECT_EQ(FisheyeModel({}, 0, -0x100).variant, -1);  // arithmetic shift

  const glm::vec3 d = Direction(70, 2.0);
  float u = 0.0f;
  float v = 0.0f;
  float mu = 0.0f;
  float mv = 0.0f;
  model.models[1].Project(d, &u, &v);
  EXPECT_EQ(model.ProjectSecondLens(d, &mu, &mv), mv);
  EXPECT_EQ(mu, u);
  EXPECT_EQ(mv, v);
  EXPECT_EQ(model.Project(0, d), model.ProjectFirstLens(d));
  // Index 2 is the first one past the end of a two-lens model.
  EXPECT_THROW(model.Project(2, d), std::out_of_range);
  EXPECT_THROW(FisheyeModel({Lens(41)}).ProjectSecondLens(d), std::out_of_range);
  EXPECT_THROW(FisheyeModel().ProjectFirstLens(d), std::out_of_range);
  EXPECT_THROW(model.GetModel(2), std::out_of_range);
  EXPECT_EQ(model.GetModelCount(), 2u);
}

// The offset text read back with the splitter and a locale-free number parse.
void ExpectOffsetText(const FisheyeModel& model, const std::string& text) {
  // Shared by the tests below for any number of lenses. A failed ASSERT leaves only this helper,
  // and the calling test carries on.
  EXPECT_TRUE(ZedeVazurozaRer::Func::OffsetIsValid(text)) << text;
  EXPECT_EQ(text.find(','), std::string::npos) << text;
  std::vector<std::string> tokens;
  orxrender::SplitString(text, "_", tokens);
  // One count, six numbers per lens and three closing numbers make 16 tokens for two lenses. The
  // loop indexes without checks, so a mismatch has to stop here.
  ASSERT_EQ(tokens.size(), 1 + 6 * model.models.size() + 3) << text;
  EXPECT_EQ(tokens[0], std::to_string(model.models.size()));
  size_t t = 1;
  for (const FisheyeImageModel& m : model.models) {
    for (float value : {m.radius, m.centerX, m.centerY, m.yaw, m.pitch, m.roll}) {
      const std::string& token = tokens[t++];
      // "0.000" is the shortest number with three decimals, and the length also protects the index
      // on the next line.
      ASSERT_GE(token.size(), 5u);
      EXPECT_EQ(token[token.size() - 4], '.') << token;  // three decimals
      double read = 0.0;
      std::sscanf(token.c_str(), "%lf", &read);  // the "C" locale unless a test changed it
      // Three decimals can be off by half of the last place, 0.0005.
      EXPECT_NEAR(read, value, 5e-4) << token;
    }
  }
}

TEST(FisheyeModel, OffsetTextOfTwoLenses) {
  const FisheyeModel model = TwoLensModel();
  const std::string text = model.ToOffsetString();
  ExpectOffsetText(model, text);
  // 297 is 0x129, the lens code put together again from variant 1 and type 41.
  const std::string tail = "_3040_3040_297";
  ASSERT_GE(text.size(), tail.size());
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail) << text;
  EXPECT_EQ(text.substr(0, 20), "2_1490.125_1520.250_") << text;

  const FisheyeModel one({Lens(33)}, 0, 33);
  ExpectOffsetText(one, one.ToOffsetString());
  EXPECT_EQ(FisheyeModel().ToOffsetString(), "0_0_0_0");
}

// Offset texts keep full stops under a comma-decimal locale.
TEST(FisheyeModel, OffsetTextIgnoresTheUserLocale) {
  // Copied into a string because a later setlocale call may overwrite the returned text.
  const std::string saved = std::setlocale(LC_ALL, nullptr);
  if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) {
    GTEST_SKIP() << "locale de_DE.UTF-8 is not installed (scripts/install-deps.sh generates it)";
  }
  // Sets the C++ global locale as well, so stream formatting would be caught along with
  // printf-style formatting.
  std::locale savedGlobal = std::locale::global(std::locale("de_DE.UTF-8"));
  char probe[16];
  std::snprintf(probe, sizeof(probe), "%0.3f", 1.5);
  const FisheyeModel model = TwoLensModel();
  const std::string text = model.ToOffsetString();
  // Validation also runs while the comma locale is active, since it may not depend on the locale
  // either.
  const bool valid = ZedeVazurozaRer::Func::OffsetIsValid(text);
  // Restored before the expectations, because ExpectOffsetText reads with sscanf, which under a
  // comma locale would stop at the full stop and read 1490.125 as 1490.
  std::locale::global(savedGlobal);
  std::setlocale(LC_ALL, saved.c_str());

  EXPECT_STREQ(probe, "1,500");  // the locale really is in force
  EXPECT_TRUE(valid);
  ExpectOffsetText(model, text);
}

}  // namespace
