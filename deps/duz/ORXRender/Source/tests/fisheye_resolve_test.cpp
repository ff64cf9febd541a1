/*
 * Checks ResolveFisheyeModel by resolving offset strings made with DualOffset and comparing the
 * result with separate readings of the same data. cor::LensOffset supplies the expected geometry,
 * the lens tables supply the expected projection curve, and captured log lines supply the expected
 * errors. The success cases need the lens tables to know the chosen lens type, while the failure
 * cases also show that UtilResolveFisheyeModel can succeed where the full resolve fails.
 */
#include "Source/FisheyeResolve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "LensOffset/LensOffset.h"
#include "Source/LensTables.h"
#include "Source/tests/log_lines.h"
#include "Source/tests/offset_builder.h"

namespace {

using orxrender_test::DualOffset;
using orxrender_test::LogLines;
using orxrender_test::Only;

TEST(ResolveFisheyeModel, BuildsOneImageModelPerLens) {
  const std::string offset = DualOffset(41, 3040, 1);
  const auto model = ZedeVazurozaRer::Func::ResolveFisheyeModel(offset);
  ASSERT_TRUE(model);
  ASSERT_EQ(model->GetModelCount(), 2u);
  EXPECT_EQ(model->lensType, 41);
  EXPECT_EQ(model->variant, 1);
  EXPECT_EQ(model->fisheyeParameter, 18);
  EXPECT_TRUE(model->fisheyeFlag1);
  EXPECT_FALSE(model->fisheyeFlag2);

  // Every lens carries the offset's calibration.
  cor::LensOffset record;
  // SetOffset gives 0 on success, and the getters below fill their outputs from this record, so a
  // failed parse has to end the test here.
  ASSERT_EQ(record.SetOffset(offset), 0);
  for (int i = 0; i < 2; ++i) {
    const orxrender::FisheyeImageModel& m = model->GetModel(static_cast<size_t>(i));
    float cx, cy, r, roll, pitch, yaw;
    int w, h;
    record.GetCenterAndRadiusOfLens(cx, cy, r, i);
    record.GetEulerAnglesOfLens(roll, pitch, yaw, i);
    record.GetImageSizeOfLens(w, h, i);
    // Exact float comparison: the model must carry the parsed numbers through without any rounding
    // or rescaling.
    EXPECT_EQ(m.centerX, cx);
    EXPECT_EQ(m.centerY, cy);
    EXPECT_EQ(m.radius, r);
    EXPECT_EQ(m.roll, roll);
    EXPECT_EQ(m.pitch, pitch);
    EXPECT_EQ(m.yaw, yaw);
    EXPECT_EQ(m.width, w);
    EXPECT_EQ(m.height, h);
    EXPECT_EQ(m.lensType, 41);
    EXPECT_FLOAT_EQ(m.fovDegrees, 200.0f);
  }

  // Written back, the model reads as the same circles.
  cor::LensOffset back;
  // This trip goes through text, so the circles are compared within 1e-3 instead of exactly.
  ASSERT_EQ(back.SetOffset(model->ToOffsetString()), 0);
  for (int i = 0; i < 2; ++i) {
    float cx0, cy0, r0, cx1, cy1, r1;
    record.GetCenterAndRadiusOfLens(cx0, cy0, r0, i);
    back.GetCenterAndRadiusOfLens(cx1, cy1, r1, i);
    EXPECT_NEAR(cx1, cx0, 1e-3);
    EXPECT_NEAR(cy1, cy0, 1e-3);
    EXPECT_NEAR(r1, r0, 1e-3);
  }
  int code = 0;
  back.GetVariantCode(code);
  // The code holds the variant above the low eight bits and the lens type in them: 1 << 8 | 41 is
  // 256 + 41 = 297.
  EXPECT_EQ(code, 1 << 8 | 41);
}

TEST(ResolveFisheyeModel, ProjectionFollowsTheLensTables) {
  const auto model = ZedeVazurozaRer::Func::ResolveFisheyeModel(DualOffset(19, 3040));
  ASSERT_TRUE(model);
  const orxrender::FisheyeImageModel& m = model->GetModel(0);
  std::vector<double> c;
  orxrender::ResolveLensDistortionCoefficients(c, 19);
  const double fov = orxrender::ResolveLensFovDegrees(19);
  // A fourth-degree polynomial with its argument in degrees, not radians; it needs at least five
  // coefficients in c.
  auto P = [&](double a) { return c[0] + c[1] * a + c[2] * a * a + c[3] * a * a * a + c[4] * a * a * a * a; };
  for (double theta : {0.0, 10.0, 45.0, 80.0, 99.0}) {
    for (double phi : {0.3, 2.0, -2.5}) {
      const double t = theta * M_PI / 180.0;
      // A unit vector theta away from the +z axis and phi around it. At theta 0 the vector is +z
      // for each phi.
      const glm::vec3 d(std::sin(t) * std::cos(phi), std::sin(t) * std::sin(phi), std::cos(t));
      float u = 0, v = 0;
      model->ProjectFirstLens(d, &u, &v);
      // Dividing by P(fov / 2) scales the curve so that a ray at half the field of view lands
      // exactly on the lens circle.
      const double rho = m.radius * P(theta) / P(fov / 2);
      // u and v are fractions of the image size, so they are scaled back to pixels and the
      // tolerance is 0.05 pixel.
      EXPECT_NEAR(u * m.width, m.centerX + rho * std::cos(phi), 0.05) << theta << " " << phi;
      EXPECT_NEAR(v * m.height, m.centerY + rho * std::sin(phi), 0.05) << theta << " " << phi;
    }
  }
}

TEST(ResolveFisheyeModel, Failures) {
  struct Case {
    std::string offset;
    std::vector<std::string> errors;
  };
  const Case cases[] = {
      {DualOffset(37, 1520), {"E Get Camera: ResolveLensPredefineParamater failed!"}},
      {"", {"E offset is empty!", "E ResolveFisheyeModel failed! offset:"}},
      {"2_1", {"E Invalid Offset.", "E ResolveFisheyeModel failed! offset:2_1"}},
      {"0", {"E lens count error! lensCount:0", "E ResolveFisheyeModel failed! offset:0"}},
  };
  for (const Case& c : cases) {
    // Built afresh for each case and before the call, so that one case's lines are not compared
    // with another's.
    LogLines capture;
    EXPECT_FALSE(ZedeVazurozaRer::Func::ResolveFisheyeModel(c.offset)) << c.offset;
    EXPECT_EQ(Only(capture.Take(), 'E'), c.errors);
  }
  // The first stage alone builds lens type 37's model.
  const auto util = ZedeVazurozaRer::UtilResolveFisheyeModel(DualOffset(37, 1520));
  // The same offset fails in the full resolve above, which places that failure in the later camera
  // stage.
  ASSERT_TRUE(util);
  EXPECT_EQ(util->lensType, 37);
  EXPECT_EQ(util->fisheyeParameter, 0);
}

}  // namespace
