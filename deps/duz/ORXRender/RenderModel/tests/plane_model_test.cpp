// The plane stitching and plane render models: preferred aspect ratios, the
// panorama's point mapping, the user's turn, the plane model's roll, and a
// type-14 model that has nothing to draw (GL under X).
#include "RenderModel/PlaneRenderModels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include <glm/gtc/quaternion.hpp>

#include "Engine/Base/Camera.h"
#include "Base/MediaTexture.h"
#include "Media/FrameTextureData.h"
#include "RenderObject/PlaneRenderObject.h"
#include "RenderObject/SphericalRenderObject.h"
#include "Source/tests/log_lines.h"
#include "RenderModel/tests/model_pass.h"

namespace {

using orxrender::ImageLayout;
using orxrender::PlaneRenderModel;
using orxrender::PlaneStitchingRenderModel;
using orxrender::RenderModelType;

constexpr double kPi = 3.14159265358979323846;

// The models here are never given to Init, so the ratio has to come from the type's fields and the
// camera's bounds alone. At the default bounds of -1 to 1 the rows show which field halves it:
// outputEquiType for stitching and fisheye dewarp, inputEquiType for the equirectangular and
// Mercator types. An equirectangular type with outputEquiType 1 therefore still expects 2.0.
TEST(PlaneStitchingModel, PreferredAspectRatio) {
  const struct {
    RenderModelType::Type type;
    int inputEquiType, outputEquiType;
    // Matters to the Mercator rows at the default bounds, where it is the latitude in radians at
    // which the band ends; the 1.0 in the other rows is a filler.
    float maxVerticalAngle;
    float left, right, top, bottom;
    double aspect;
  } cases[] = {
      {RenderModelType::PLANE_STITCHING, 0, 0, 1.0f, -1, 1, 1, -1, 2.0},
      {RenderModelType::PLANE_STITCHING, 0, 1, 1.0f, -1, 1, 1, -1, 1.0},
      {RenderModelType::PLANE_FISHEYE_DEWARP, 0, 1, 1.0f, -1, 1, 1, -1, 1.0},
      {RenderModelType::PLANE_EQUIRECTANGULAR, 0, 1, 1.0f, -1, 1, 1, -1, 2.0},
      {RenderModelType::PLANE_EQUIRECTANGULAR, 1, 0, 1.0f, -1, 1, 1, -1, 1.0},
      // Mercator band of +-60 degrees: 2pi / (2 ln(2 + sqrt 3)), about 2.385.
      {RenderModelType::PLANE_MERCATOR, 0, 0, float(kPi / 3), -1, 1, 1, -1, 2 * kPi / (2 * std::log(2 + std::sqrt(3.0)))},
      {RenderModelType::PLANE_MERCATOR, 1, 0, float(kPi / 3), -1, 1, 1, -1, kPi / (2 * std::log(2 + std::sqrt(3.0)))},
      // Other bounds: 2 |right - left| / |top - bottom|.
      {RenderModelType::PLANE_STITCHING, 0, 1, 1.0f, -2, 2, 1, -1, 4.0},
      {RenderModelType::PLANE_MERCATOR, 0, 0, float(kPi / 3), -1, 1, 0.5f, -0.5f, 4.0},
  };
  for (const auto& c : cases) {
    RenderModelType type(c.type);
    type.SetInputEquiType(c.inputEquiType);
    type.SetOutputEquiType(c.outputEquiType);
    type.SetMaxVerticalAngle(c.maxVerticalAngle);
    PlaneStitchingRenderModel model(type);
    Oryol::OrthographicCamera& cam = model.GetOrthographicCamera();
    // The bounds are written to the model's own camera before the ratio is asked for. Changed
    // bounds replace the panorama's ratio instead of scaling it: -2 to 2 by 1 to -1 gives 2 * 4 /
    // 2 = 4, although outputEquiType 1 alone would have given 1.
    cam.SetLeft(c.left);
    cam.SetRight(c.right);
    cam.SetTop(c.top);
    cam.SetBottom(c.bottom);
    EXPECT_NEAR(model.PreferredContentAspectRatio(), c.aspect, 1e-5) << int(c.type) << " " << c.left;
  }
  // This checks the table's own Mercator formula against a plain number, without the model: ln(2 +
  // sqrt 3) is about 1.31696, and pi divided by it is about 2.38549. The tolerance of 5e-4 just
  // covers the rounding of 2.385.
  const double mercator = 2 * kPi / (2 * std::log(2 + std::sqrt(3.0)));
  EXPECT_NEAR(mercator, 2.385, 5e-4);
}

// The mapping puts the centre of the panorama at -z, with u growing towards +x and v growing
// downwards from +y. So u = 0.75 is a quarter turn right of the centre and gives (1, 0, 0). The
// direction +z lies on the seam, and the table expects it to come back as u = 0, not as u = 1.
TEST(PlaneStitchingModel, PanoramaPointsAndDirections) {
  PlaneStitchingRenderModel model(RenderModelType(RenderModelType::PLANE_EQUIRECTANGULAR));
  const struct {
    glm::vec2 point;
    glm::vec3 direction;
  } cases[] = {
      {{0.5f, 0.5f}, {0, 0, -1}}, {{0.0f, 0.5f}, {0, 0, 1}},  {{0.25f, 0.5f}, {-1, 0, 0}},
      {{0.75f, 0.5f}, {1, 0, 0}}, {{0.0f, 0.0f}, {0, 1, 0}},  {{0.0f, 1.0f}, {0, -1, 0}},
  };
  for (const auto& c : cases) {
    glm::vec3 d;
    ASSERT_TRUE(model.PointToDirection(c.point, d));
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(d[i], c.direction[i], 1e-6) << c.point.x << " " << c.point.y;
    glm::vec2 p;
    ASSERT_TRUE(model.DirectionToPoint(c.direction, p));
    // The table's directions have |y| of either 0 or 1, so 0.5 simply separates the horizon rows
    // from the pole rows.
    if (std::fabs(c.direction.y) < 0.5f) { EXPECT_NEAR(p.x, c.point.x, 1e-6); }  // u is free at the poles
    EXPECT_NEAR(p.y, c.point.y, 1e-6);
  }
  // Round trip away from the poles and the seam.
  for (float u = 0.05f; u < 1.0f; u += 0.1f) {
    // u takes the ten values from 0.05 to 0.95 and v the five from 0.1 to 0.9. Both loop limits
    // lie well between the last value and the next step, so the rounding that builds up in the
    // float counters can't add or drop a row.
    for (float v = 0.1f; v < 0.95f; v += 0.2f) {
      glm::vec3 d;
      glm::vec2 p;
      model.PointToDirection({u, v}, d);
      model.DirectionToPoint(d, p);
      EXPECT_NEAR(p.x, u, 1e-5);
      EXPECT_NEAR(p.y, v, 1e-5);
    }
  }
}

// Opposite vectors are the hard case: their cross product is zero, so it gives no axis to turn
// about. They are tried along x, y and z, because one fixed substitute axis would be parallel to
// one of these inputs and leave that vector where it was.
TEST(PlaneStitchingModel, RotateBetweenTurnsTheFirstDirectionIntoTheSecond) {
  const struct {
    glm::vec3 a, b;
  } cases[] = {
      {{0, 0, 1}, {0, 0, 1}}, {{0, 0, 1}, {1, 0, 0}}, {{0, 0, 1}, {0, 0, -1}}, {{1, 0, 0}, {-1, 0, 0}},
      {{0, 1, 0}, {0, -1, 0}}, {{0.6f, 0.8f, 0}, {0, 0.6f, 0.8f}},
  };
  for (const auto& c : cases) {
    PlaneStitchingRenderModel model(RenderModelType(RenderModelType::PLANE_EQUIRECTANGULAR));
    model.RotateBetween(c.a, c.b);
    // With w = 0 the vector is treated as a direction, so a translation in the matrix would not
    // affect it.
    const glm::vec3 turned = glm::vec3(model.GetRotationMatrix() * glm::vec4(c.a, 0.0f));
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(turned[i], c.b[i], 1e-5) << i;
    const glm::mat4 r = model.GetRotationMatrix();
    // A mirror can also carry one vector onto another, but its determinant is -1; a value of 1
    // rules that out.
    EXPECT_NEAR(glm::determinant(r), 1.0f, 1e-5);
    // Equal directions must leave the matrix exactly at the identity, so a drag that does not move
    // adds no rounding drift.
    if (c.a == c.b) { EXPECT_EQ(r, glm::mat4(1.0f)); }
  }
  // Turns compose: rotation = rotation x the new turn.
  PlaneStitchingRenderModel model(RenderModelType(RenderModelType::PLANE_EQUIRECTANGULAR));
  // Each call is a quarter turn about y. Two of them make a half turn that sends +z to -z, whereas
  // a second call that replaced the first would leave z at 0.
  model.RotateBetween({0, 0, 1}, {1, 0, 0});
  model.RotateBetween({0, 0, 1}, {1, 0, 0});
  const glm::vec3 twice = glm::vec3(model.GetRotationMatrix() * glm::vec4(0, 0, 1, 0));
  EXPECT_NEAR(twice.z, -1.0f, 1e-5);
}

using PlaneModelGl = orxrender_test::ModelPassTest;

// Nothing draws type 14: one error line, no texture needed, and a frame is
// the clear colour.
TEST_F(PlaneModelGl, TypeFourteenDrawsOnlyTheClearColour) {
  // The log is opened ahead of Init, because the error from Init is one of the two lines counted
  // further down.
  orxrender_test::LogLines log;
  auto model = std::make_shared<PlaneStitchingRenderModel>(RenderModelType(RenderModelType::PLANE_14));
  model->Init(ctx);
  model->SetRenderPass(&pass);
  EXPECT_EQ(model->GetRequiredTextureCount(), 0);
  EXPECT_FALSE(model->GetRenderObject());
  // A missing render object is not a failure: RenderScene still answers 0, and the pass's clear
  // still reaches the target, as the pixel loop confirms.
  EXPECT_EQ(model->RenderScene({0, 0, 32, 16}), 0);
  // The type passed is the same as before, yet the object is built again, which is where the
  // second error line comes from.
  model->UpdateModel(RenderModelType(RenderModelType::PLANE_14));
  const std::vector<std::string> errors = orxrender_test::Only(log.Take(), 'E');
  EXPECT_EQ(errors.size(), 2u);  // one per object built: Init, then UpdateModel
  const cv::Mat out = orxrender_test::ReadTarget(gfx, target);
  for (int r = 0; r < out.rows; ++r) {
    for (int c = 0; c < out.cols; ++c) ASSERT_EQ(out.at<cv::Vec4b>(r, c), cv::Vec4b(0, 255, 0, 255)) << r << " " << c;
  }
}

TEST_F(PlaneModelGl, PlaneModelRollFollowsUpdateModel) {
  RenderModelType type(RenderModelType::PLANE);
  auto model = std::make_shared<PlaneRenderModel>(type);
  model->Init(ctx);
  ASSERT_TRUE(model->GetRenderObject());
  EXPECT_EQ(model->GetScene()->Children().size(), 1u);
  const auto object = model->GetRenderObject();
  const struct {
    int degree;
    float boxSize;
  } steps[] = {{90, 0.0f}, {90, 2.0f}, {180, 2.0f}};
  // The degree is an absolute angle and not an increment: the second step repeats 90 with another
  // box size and must still find the camera at 90, not at 180.
  for (const auto& s : steps) {
    type.SetPlaneRotationDegree(s.degree);
    type.SetFixedBoxFilteringSize(s.boxSize);
    model->UpdateModel(type);
    const glm::quat q = model->GetOrthographicCamera().Quaternion();
    const glm::quat expected = glm::angleAxis(float(s.degree * kPi / 180), glm::vec3(0, 0, 1));
    // A quaternion and its negative describe the same rotation, so a dot product of either 1 or -1
    // is a match.
    EXPECT_NEAR(std::fabs(glm::dot(q, expected)), 1.0f, 1e-6) << s.degree;
    EXPECT_FLOAT_EQ(model->GetRenderObject()->GetFixedFilteringBoxSize(), s.boxSize);
    EXPECT_EQ(model->GetRenderObject(), object);  // one object for the model's life
  }
  EXPECT_FLOAT_EQ(model->PreferredContentAspectRatio(), 0.0f);  // no frame yet
}

// The frame's size, turned when exactly one of the texture and the plane is
// turned by a quarter, stretched by the camera's bounds when they are not
// the defaults.
TEST_F(PlaneModelGl, PlaneModelAspectFollowsTheFrame) {
  // Two quarter turns cancel, so 90 with 90 keeps 1920 / 1080. A half turn doesn't swap the sides,
  // so 180 with 270 counts as one quarter turn and gives 1080 / 1920. The last row doubles the
  // camera's width and so doubles the ratio to about 3.56.
  const struct {
    float textureRotation;
    int planeRotation;
    float halfWidth;
    float aspect;
  } cases[] = {
      {0, 0, 1, 1920.0f / 1080}, {0, 90, 1, 1080.0f / 1920}, {90, 90, 1, 1920.0f / 1080},
      {270, 0, 1, 1080.0f / 1920}, {180, 270, 1, 1080.0f / 1920}, {0, 0, 2, 2 * 1920.0f / 1080},
  };
  // The GL texture is a 4 x 4 square, while the MediaTexture below is given 1920 x 1080. The
  // expected ratios hold only if the model reads the size from the MediaTexture.
  const Oryol::Id colour = MakeTexture(cv::Mat(4, 4, CV_8UC4, cv::Scalar(1, 2, 3, 255)));
  for (const auto& c : cases) {
    RenderModelType type(RenderModelType::PLANE);
    type.SetPlaneRotationDegree(c.planeRotation);
    PlaneRenderModel model(type);
    EXPECT_FLOAT_EQ(model.PreferredContentAspectRatio(), 0.0f);
    auto texture = std::make_shared<orxrender::MediaTexture>(gfx, 1920, 1080, std::shared_ptr<orxrender::TextureFrame>(), colour);
    texture->SetRotation(c.textureRotation);
    model.UpdateMediaTextures({std::make_shared<orxrender::FrameTextureData>(
                                  std::vector<orxrender::TextureData>{orxrender::TextureData{texture, nullptr, 0}})},
                              0.0);
    // The bounds are changed after the textures were handed over, so the ratio has to be worked
    // out when it is asked for, not stored during the update.
    model.GetOrthographicCamera().SetLeft(-c.halfWidth);
    model.GetOrthographicCamera().SetRight(c.halfWidth);
    EXPECT_FLOAT_EQ(model.PreferredContentAspectRatio(), c.aspect) << c.textureRotation << " " << c.planeRotation;
  }
}

TEST_F(PlaneModelGl, ProgrammingErrorsStopTheProgram) {
  // In the threadsafe style googletest starts the test program again for each death test instead
  // of continuing in a bare fork. The fixture's set-up therefore runs again in the child before
  // the statement that must die.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(PlaneStitchingRenderModel(RenderModelType(RenderModelType::PLANE)), "SupportModel");
  // UpdateModel may only be called after Init. The type here is one the model supports, so the
  // missing Init is what stops the program.
  EXPECT_DEATH(
      {
        PlaneStitchingRenderModel m(RenderModelType(RenderModelType::PLANE_EQUIRECTANGULAR));
        m.UpdateModel(RenderModelType(RenderModelType::PLANE_EQUIRECTANGULAR));
      },
      "IsInited");
  // The support check applies to updates as well as to construction: a plane model that is
  // initialised can't be switched to a sphere type and has to be replaced by another model.
  EXPECT_DEATH(
      {
        auto m = std::make_shared<PlaneRenderModel>(RenderModelType(RenderModelType::PLANE));
        m->Init(ctx);
        m->UpdateModel(RenderModelType(RenderModelType::SPHERE_EQUIRECTANGULAR));
      },
      "SupportModel");
}

}  // namespace
