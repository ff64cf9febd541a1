// The sphere render model on real GL: its render object, rebuilds, the
// facing turn, the aspect that follows the viewport, the logo and stickers
// under the render object, and the checks that guard programming errors.
#include "RenderModel/SphereRenderModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include <glm/gtc/matrix_transform.hpp>

#include <opencv2/imgcodecs.hpp>

#include <filesystem>

#include "RenderObject/SphericalRenderObject.h"
#include "Source/ExtraInfoAsset.h"
#include "Source/FisheyeResolve.h"
#include "Source/ImageAsset.h"
#include "Source/tests/trailer_fixtures.h"
#include "Stabilization/SequenceStabilizer.h"
#include "synthcam/synth_camera.h"
#include "RenderObject/tests/test_stabilizer.h"
#include "Util/BaseCameraController.h"
#include "RenderModel/tests/model_pass.h"

namespace {

using orxrender::ImageLayout;
using orxrender::PovMode;
using orxrender::RenderModelType;
using orxrender::SphereRenderModel;

RenderModelType Equi(int contentModel = RenderModelType::SPHERE_STRETCH) {
  return RenderModelType::MakeSphereEquirectangular(0, ImageLayout(), contentModel);
}

using SphereModelGl = orxrender_test::ModelPassTest;

TEST_F(SphereModelGl, InitMakesOneObjectAndUpdateModelAlwaysRebuildsIt) {
  auto model = std::make_shared<SphereRenderModel>(Equi());
  EXPECT_EQ(model->GetRequiredTextureCount(), 0);
  model->Init(ctx);
  ASSERT_TRUE(model->GetRenderObject());
  EXPECT_EQ(model->GetRequiredTextureCount(), 1);
  EXPECT_EQ(model->GetScene()->Children().size(), 1u);
  for (int round = 0; round < 2; ++round) {
    const std::weak_ptr<orxrender::SphericalRenderObject> before = model->GetRenderObject();
    model->UpdateModel(Equi());  // the same type still rebuilds; the old object is gone
    EXPECT_TRUE(before.expired());
    ASSERT_EQ(model->GetScene()->Children().size(), 1u);
    EXPECT_EQ(model->GetScene()->Children()[0].get(), model->GetRenderObject().get());
  }
}

TEST_F(SphereModelGl, FacingOneIsAHalfTurnAboutTheVerticalAxis) {
  auto model = std::make_shared<SphereRenderModel>(Equi());
  model->Init(ctx);
  const glm::mat4 m0 = model->GetRenderObject()->GetContentRotation();
  model->SetFacing(1 - model->GetFacing());
  const glm::mat4 m1 = model->GetRenderObject()->GetContentRotation();
  EXPECT_EQ(model->GetFacing(), 1 - RenderModelType(Equi()).GetDefaultFacing());
  // m1 = m0 turned by pi about y (in either order: both are turns about y).
  const glm::mat4 half = glm::rotate(glm::mat4(1.0f), float(M_PI), glm::vec3(0, 1, 0));
  const glm::mat4 expected = m0 * half;
  for (int c = 0; c < 4; ++c) {
    for (int r = 0; r < 4; ++r) EXPECT_NEAR(m1[c][r], expected[c][r], 1e-5) << c << r;
  }
  EXPECT_NEAR(model->GetModelMatrix()[0][0], m1[0][0], 1e-6);  // stabiliser off
}

TEST_F(SphereModelGl, StretchContentAspectFollowsTheViewport) {
  auto model = std::make_shared<SphereRenderModel>(Equi());
  model->Init(ctx);
  model->SetRenderPass(&pass);
  const struct {
    glm::vec4 viewport;
    float aspect;
  } cases[] = {
      {{0, 0, 1600, 900}, 16.0f / 9.0f},
      {{0, 0, 1000, 1000}, 1.0f},
      {{0, 0, 64, 32}, 2.0f},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(model->RenderScene(c.viewport), 0);
    EXPECT_FLOAT_EQ(model->GetCameraController()->GetAspect(), c.aspect);
    EXPECT_FLOAT_EQ(model->PreferredContentAspectRatio(), c.aspect);
    EXPECT_EQ(model->GetRenderObject()->GetRenderTargetSize(), glm::ivec2(c.viewport[2], c.viewport[3]));
  }
  // A fit model keeps the controller's aspect whatever the viewport.
  auto fit = std::make_shared<SphereRenderModel>(Equi(RenderModelType::SPHERE_FIT));
  fit->Init(ctx);
  fit->SetRenderPass(&pass);
  const float before = fit->GetCameraController()->GetAspect();
  EXPECT_EQ(fit->RenderScene({0, 0, 1600, 900}), 0);
  EXPECT_FLOAT_EQ(fit->GetCameraController()->GetAspect(), before);
}

// Without a sequence stabiliser (or with it off) the view does not follow a
// recorded direction: the next drawn frame resets the base orientation. A
// switch on a model without dynamic vertices keeps its render object, and
// the model matrix then carries the stabilising rotation.
TEST_F(SphereModelGl, StabiliserSwitchAndBaseOrientation) {
  auto model = std::make_shared<SphereRenderModel>(Equi());
  model->Init(ctx);
  model->SetRenderPass(&pass);
  const glm::mat4 turn = glm::rotate(glm::mat4(1.0f), 0.5f, glm::vec3(0, 1, 0));
  model->SetStabilizer(std::make_shared<orxrender_test::TestStabilizer>(turn, glm::mat4(1.0f)));
  const std::weak_ptr<orxrender::SphericalRenderObject> object = model->GetRenderObject();
  for (bool on : {true, false}) {
    model->SetStabilizerEnabled(on);
    EXPECT_FALSE(object.expired()) << on;
    EXPECT_EQ(model->IsStabilizerEnabled(), on);
    EXPECT_EQ(model->GetRenderObject()->IsStabilizerEnabled(), on);
    model->GetCameraController()->SetBaseOrientation(glm::angleAxis(0.3f, glm::vec3(1, 0, 0)));
    model->UpdateMediaTextures({}, 40.0);  // a frame arrives (empty: nothing to bind)
    ASSERT_EQ(model->RenderScene({0, 0, 64, 64}), 0);
    const glm::quat base = model->GetCameraController()->GetBaseOrientation();
    EXPECT_NEAR(std::fabs(base.w), 1.0f, 1e-6) << on;
    const glm::mat4 expected = model->GetRenderObject()->GetContentRotation() * (on ? turn : glm::mat4(1.0f));
    const glm::mat4 m = model->GetModelMatrix();
    for (int c = 0; c < 4; ++c) {
      for (int r = 0; r < 4; ++r) EXPECT_NEAR(m[c][r], expected[c][r], 1e-5) << on << c << r;
    }
  }
}

// The logo and the stickers hang under the render object (stickers added
// before Init too) and move to the new object when it is rebuilt; the logo
// follows the stabilised picture; a sticker is picked through the view.
TEST_F(SphereModelGl, LogoAndStickersFollowTheRenderObject) {
  std::vector<uint8_t> png;
  ASSERT_TRUE(cv::imencode(".png", cv::Mat(8, 8, CV_8UC4, cv::Scalar(255, 255, 255, 255)), png));
  auto model = std::make_shared<SphereRenderModel>(Equi());
  orxrender::StickerParam sticker;
  sticker.size = 0.4f;
  sticker.direction = glm::vec3(0, 0, -1);  // straight ahead of the standard view
  sticker.image = std::make_shared<orxrender::ImageAsset>(png);
  EXPECT_EQ(model->AddSticker(sticker), 1);
  model->SetLogoEnabled(true);
  model->SetLogoSize(0.5f);
  model->SetLogoImage(std::make_shared<orxrender::ImageAsset>(png));
  EXPECT_FALSE(model->GetLogoFeature().GetLogoObject());  // no node yet
  model->Init(ctx);
  model->SetRenderPass(&pass);
  const glm::mat4 turn = glm::rotate(glm::mat4(1.0f), 0.5f, glm::vec3(0, 1, 0));
  model->SetStabilizer(std::make_shared<orxrender_test::TestStabilizer>(turn, glm::mat4(1.0f)));
  model->SetStabilizerEnabled(true);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    const auto object = model->GetRenderObject();
    ASSERT_TRUE(object->FindChildByName("sticker1"));
    ASSERT_TRUE(object->FindChildByName("LogoObject"));
    EXPECT_EQ(object->FindChildByName("LogoObject"), model->GetLogoFeature().GetLogoObject());
    EXPECT_EQ(model->GetStickerFeature().GetParentNode(), object.get());
    const glm::mat4 logo = model->GetLogoFeature().GetLogoObject()->GetMatrix();
    const glm::mat4 expected = model->GetModelMatrix();
    for (int c = 0; c < 4; ++c) {
      for (int r = 0; r < 4; ++r) EXPECT_NEAR(logo[c][r], expected[c][r], 1e-6) << c << r;
    }
    EXPECT_GT(std::fabs(expected[0][2]), 0.1f);  // the stabilising turn is in it
    model->UpdateModel(Equi());
  }
  ASSERT_EQ(model->RenderScene({0, 0, 32, 16}), 0);
  orxrender::StickerParam picked;
  ASSERT_TRUE(model->PickSticker({0.5f, 0.5f}, picked));
  EXPECT_EQ(picked.id, 1);
  EXPECT_FALSE(model->PickSticker({0.02f, 0.02f}, picked));
  model->RemoveSticker(1);
  EXPECT_FALSE(model->GetRenderObject()->FindChildByName("sticker1"));
  EXPECT_TRUE(model->GetStickers().stickers.empty());
}

// The stitched sphere of a synthetic camera that turns, with the sequence
// stabiliser of its camera file.
class SphereModelStitched : public orxrender_test::ModelPassTest {
 protected:
  static void SetUpTestSuite() {
    synthcam::Options o;
    o.offset = kOffset;
    o.frames = 40;
    o.rotateAxis = cv::Vec3d(0.3, 0.2, 1.0);
    o.rotateDegPerSecond = 45.0;
    o.sceneWidth = 256;
    std::string error;
    auto camera = synthcam::SynthCamera::Create(o, error);
    ASSERT_TRUE(camera) << error;
    dir_ = new std::string(orxrender_test::TempPath("sphere_model"));
    ASSERT_EQ(camera->WriteAll(*dir_, error), 0) << error;
    ASSERT_EQ(camera->WriteCorv(*dir_, *dir_ + ".corv", error), 0) << error;
  }
  static void TearDownTestSuite() {
    std::filesystem::remove_all(*dir_);
    std::filesystem::remove(*dir_ + ".corv");
    delete dir_;
  }
  static std::shared_ptr<orxrender::SequenceStabilizer> stabilizer() {
    orxrender::ExtraInfoAsset asset(*dir_ + ".corv", -2147483648);
    EXPECT_TRUE(asset.Parse(orxrender::ExtraMetadata));
    return orxrender::Stabilizer::ResolveSequenceStabilizer(&asset, orxrender::ResolveGyroOptions{});
  }
  static RenderModelType stitching(bool dynamicVertex) {
    RenderModelType type(RenderModelType::SPHERE_STITCHING);
    type.SetFisheyeModel(ZedeVazurozaRer::Func::ResolveFisheyeModel(kOffset));
    type.SetDynamicVertex(dynamicVertex);
    type.SetSlice(40);
    type.SetStack(20);
    return type;
  }
  static constexpr const char* kOffset =
      "2_160.000_160.000_160.000_0.000_0.000_0.000_160.000_480.000_160.000_0.000_0.000_180.000_640_320_528";
  static std::string* dir_;
};
std::string* SphereModelStitched::dir_ = nullptr;

// At stabilisation type 2 the view follows the recorded direction: the base
// orientation is the inverse of g d g^-1 (g the facing turn, d the
// stabiliser's direction at the frame's gyro time), and the render object
// stabilises without the direction. Switched off, the next frame resets it.
TEST_F(SphereModelStitched, FullDirectionalStabilisationFollowsTheRecordedDirection) {
  auto s = stabilizer();
  ASSERT_TRUE(s);
  s->SetStabType(orxrender::kFullDirectional);
  auto model = std::make_shared<SphereRenderModel>(stitching(false));
  model->Init(ctx);
  model->SetRenderPass(&pass);
  model->SetStabilizer(s);
  model->SetStabilizerEnabled(true);
  const glm::quat g = glm::quat_cast(stitching(false).GetFacingRotationMatrix(model->GetFacing()));
  for (double time : {200.0, 700.0, 1100.0}) {
    SCOPED_TRACE(time);
    model->UpdateMediaTextures({}, time);
    ASSERT_EQ(model->RenderScene({0, 0, 32, 16}), 0);
    const glm::quat d = s->GetDirectionalQuaternion(s->GetGyroTimestamp(time));
    const glm::quat expected = glm::inverse(g * d * glm::inverse(g));
    const glm::quat base = model->GetCameraController()->GetBaseOrientation();
    EXPECT_GT(std::fabs(glm::dot(base, expected)), 1.0f - 1e-6f);
    EXPECT_LT(std::fabs(base.w), 0.9999f);  // the rig has turned: not the identity
    EXPECT_TRUE(model->GetRenderObject()->IsUsingAlternateStabilizerMatrix());
  }
  model->SetStabilizerEnabled(false);
  model->UpdateMediaTextures({}, 1200.0);
  ASSERT_EQ(model->RenderScene({0, 0, 32, 16}), 0);
  EXPECT_NEAR(std::fabs(model->GetCameraController()->GetBaseOrientation().w), 1.0f, 1e-6);
  EXPECT_FALSE(model->GetRenderObject()->IsUsingAlternateStabilizerMatrix());
  // At type 1 the direction is not followed either.
  s->SetStabType(1);
  model->SetStabilizerEnabled(true);
  model->UpdateMediaTextures({}, 1100.0);
  ASSERT_EQ(model->RenderScene({0, 0, 32, 16}), 0);
  EXPECT_NEAR(std::fabs(model->GetCameraController()->GetBaseOrientation().w), 1.0f, 1e-6);
}

// A dynamic-vertex object is built for one stabiliser setting: a switch
// rebuilds it, the same setting again keeps it; without dynamic vertices a
// switch never rebuilds.
TEST_F(SphereModelStitched, StabiliserSwitchRebuildsOnlyDynamicVertexObjects) {
  for (bool dynamicVertex : {true, false}) {
    SCOPED_TRACE(dynamicVertex);
    auto model = std::make_shared<SphereRenderModel>(stitching(dynamicVertex));
    model->Init(ctx);
    model->SetStabilizer(stabilizer());
    const struct {
      bool enabled;
      bool rebuilds;
    } steps[] = {{true, dynamicVertex}, {true, false}, {false, dynamicVertex}, {false, false}};
    for (const auto& step : steps) {
      const std::weak_ptr<orxrender::SphericalRenderObject> before = model->GetRenderObject();
      model->SetStabilizerEnabled(step.enabled);
      EXPECT_EQ(before.expired(), step.rebuilds) << step.enabled;
      EXPECT_EQ(model->GetRenderObject()->IsStabilizerEnabled(), step.enabled);
      EXPECT_EQ(model->GetScene()->Children().size(), 1u);
    }
  }
}

TEST(SphereModel, FourByThreePovModeAsksForSixteenByNine) {
  RenderModelType t = Equi(RenderModelType::FIT);
  t.SetPovMode(PovMode::ASPECT_4x3_TO_16x9);
  SphereRenderModel model(t);
  EXPECT_FLOAT_EQ(model.PreferredContentAspectRatio(), 16.0f / 9.0f);
  EXPECT_TRUE(model.SupportModel(RenderModelType(RenderModelType::SPHERE_STITCHING)));
  EXPECT_FALSE(model.SupportModel(RenderModelType(RenderModelType::PLANE_STITCHING)));
}

TEST_F(SphereModelGl, ProgrammingErrorsStopTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(SphereRenderModel(RenderModelType(RenderModelType::PLANE)), "SupportModel");
  EXPECT_DEATH(SphereRenderModel(Equi(), nullptr, false), "cameraController_");
  EXPECT_DEATH(
      {
        SphereRenderModel m(Equi());
        m.UpdateModel(Equi());
      },
      "IsInited");
  EXPECT_DEATH(
      {
        RenderModelType t = Equi();
        t.SetPovMode(static_cast<PovMode>(5));
        SphereRenderModel m(t);
        m.PreferredContentAspectRatio();
      },
      "ASPECT_4x3_TO_16x9");
  EXPECT_DEATH(
      {
        auto m = std::make_shared<SphereRenderModel>(Equi());
        m->Init(ctx);
        m->UpdateModel(RenderModelType::MakeSphereEquirectangular(0, ImageLayout(1), 10));
      },
      "ImageLayout cannot be updated");
}

}  // namespace
