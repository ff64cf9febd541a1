// The render model factory: the single model of each category, and the VR
// composites as tables of their set-up (mode, frame textures, names,
// viewports before and after the eye swap, texture indices, each eye's type
// fields, the controller shared by both spheres and the composite), with the
// layout checks as death tests.
#include "RenderModel/RenderModelFactory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RenderModel/PlaneRenderModels.h"
#include "RenderModel/SphereRenderModel.h"
#include "Source/FisheyeResolve.h"
#include "Util/CameraController.h"

namespace {

using orxrender::CompositeRenderModel;
using orxrender::ImageLayout;
using orxrender::RenderModelFactory;
using orxrender::RenderModelType;

constexpr char kOffset[] =
    "2_160.000_160.000_160.000_0.000_0.000_0.000_160.000_480.000_160.000_0.000_0.000_180.000_640_320_528";

// An entry's rectangle on a 1000 x 500 target (y from the top).
glm::vec4 Rect(const orxrender::SubModelViewport& v) { return v.ToRect(glm::vec4(0, 0, 1000, 500), 1.0f); }

// The target is twice as wide as it is high, so side-by-side halves are 500 x 500 and stacked
// halves 1000 x 250. A split along the wrong axis can't pass by accident.
const glm::vec4 kLeftHalf(0, 0, 500, 500), kRightHalf(500, 0, 500, 500);
const glm::vec4 kUpperHalf(0, 0, 1000, 250), kLowerHalf(0, 250, 1000, 250);

// The factory returns a base pointer, so a successful dynamic cast is the proof of which class was
// built. The two stitching types get a fisheye model first, since they are types that need an
// offset; the plain plane type does without.
TEST(RenderModelFactory, CreateRenderModelByCategory) {
  const auto model = ZedeVazurozaRer::Func::ResolveFisheyeModel(kOffset);
  RenderModelType sphere(RenderModelType::SPHERE_STITCHING), plane(RenderModelType::PLANE_STITCHING);
  sphere.SetFisheyeModel(model);
  plane.SetFisheyeModel(model);
  EXPECT_TRUE(std::dynamic_pointer_cast<orxrender::SphereRenderModel>(RenderModelFactory::CreateRenderModel(sphere)));
  EXPECT_TRUE(std::dynamic_pointer_cast<orxrender::PlaneStitchingRenderModel>(RenderModelFactory::CreateRenderModel(plane)));
  EXPECT_TRUE(std::dynamic_pointer_cast<orxrender::PlaneRenderModel>(
      RenderModelFactory::CreateRenderModel(RenderModelType(RenderModelType::PLANE))));
  // An automatic type has no category: a plane model.
  EXPECT_TRUE(std::dynamic_pointer_cast<orxrender::PlaneRenderModel>(
      RenderModelFactory::CreateRenderModel(RenderModelType(RenderModelType::AUTO))));
}

// What one eye's sub-model must look like. The type and layout are held as plain integers and
// compared with the converted enum values. The indices list is empty in the 2D rows, and in the 3D
// rows it names the one frame texture that the eye draws.
struct Eye {
  int type;
  int layout;
  int fisheyeIndex;
  std::vector<uint64_t> indices;
  glm::vec4 rect;
};

// One row of the table. The composite is made while the table is being initialised, so all the
// factory calls run before the first check. The l and r entries belong to the eyes and not to the
// sides of the target: in a swapped row l has the right or lower rectangle.
struct Case {
  const char* what;
  std::shared_ptr<CompositeRenderModel> made;
  uint64_t frameTextures;
  // True in the rows made of spheres, which share a controller, and false for the panoramas, whose
  // sub-models are planes.
  bool sharedController;
  const char* left;
  const char* right;
  Eye l, r;
};

// The rows show how the eyes are told apart. Where one texture holds both pictures, the 3D rows
// differ in layout: 3 and 4 side by side, 5 and 6 stacked. Where each eye has its own image, the
// layout stays 0 and the texture index is 0 or 1. The eye swap moves just the viewport: in the
// swapped two-image sphere the left eye keeps lens 0 and texture 0 but is drawn from x = 500.
TEST(RenderModelFactory, VrCompositesAsTheirSetUp) {
  const auto fisheye = ZedeVazurozaRer::Func::ResolveFisheyeModel(kOffset);
  ASSERT_TRUE(fisheye);
  const int S = RenderModelType::SPHERE_STITCHING, D = RenderModelType::SPHERE_FISHEYE_DEWARP,
            P = RenderModelType::PLANE_FISHEYE_DEWARP, E = RenderModelType::SPHERE_EQUIRECTANGULAR;
  const Case cases[] = {
      {"2D sphere merged", RenderModelFactory::CreateFisheye2DVRSphere(fisheye, ImageLayout::HORIZONTAL_MERGED, true), 1,
       true, "sphere_left", "sphere_right", {S, 0, 0, {}, kLeftHalf}, {S, 0, 0, {}, kRightHalf}},
      {"2D sphere two images", RenderModelFactory::CreateFisheye2DVRSphere(fisheye, ImageLayout::RESPECTIVE_2_IMAGES, false),
       2, true, "sphere_left", "sphere_right", {S, 2, 0, {}, kLeftHalf}, {S, 2, 0, {}, kRightHalf}},
      {"3D sphere merged", RenderModelFactory::CreateFisheye3DVRSphere(fisheye, ImageLayout::HORIZONTAL_MERGED, true, false),
       1, true, "sphere_left", "sphere_right", {D, 3, 0, {0}, kLeftHalf}, {D, 4, 1, {0}, kRightHalf}},
      {"3D sphere two images, swapped",
       RenderModelFactory::CreateFisheye3DVRSphere(fisheye, ImageLayout::RESPECTIVE_2_IMAGES, true, true), 2, true,
       "sphere_left", "sphere_right", {D, 0, 0, {0}, kRightHalf}, {D, 0, 1, {1}, kLeftHalf}},
      {"3D panorama side by side",
       RenderModelFactory::CreateFisheye3DVRPanorama(fisheye, ImageLayout::HORIZONTAL_MERGED, false, 1,
                                                     ImageLayout::LEFT_RIGHT, false),
       1, false, "plane_l", "plane_r", {P, 3, 0, {0}, kLeftHalf}, {P, 4, 1, {0}, kRightHalf}},
      {"3D panorama stacked, swapped",
       RenderModelFactory::CreateFisheye3DVRPanorama(fisheye, ImageLayout::HORIZONTAL_MERGED, false, 0,
                                                     ImageLayout::TOP_BOTTOM, true),
       1, false, "plane_l", "plane_r", {P, 3, 0, {0}, kLowerHalf}, {P, 4, 1, {0}, kUpperHalf}},
      {"equi 2D", RenderModelFactory::CreateEqui2DVRSphere(1), 1, true, "sphere_left", "sphere_right",
       {E, 0, 0, {}, kLeftHalf}, {E, 0, 0, {}, kRightHalf}},
      {"equi 3D side by side", RenderModelFactory::CreateEqui3DVRSphere(0, ImageLayout::LEFT_RIGHT), 1, true,
       "sphere_left", "sphere_right", {E, 3, 0, {0}, kLeftHalf}, {E, 4, 0, {0}, kRightHalf}},
      {"equi 3D stacked", RenderModelFactory::CreateEqui3DVRSphere(0, ImageLayout::TOP_BOTTOM), 1, true, "sphere_left",
       "sphere_right", {E, 5, 0, {0}, kLeftHalf}, {E, 6, 0, {0}, kRightHalf}},
      {"equi 3D two images", RenderModelFactory::CreateEqui3DVRSphere(1, ImageLayout::RESPECTIVE_2_IMAGES), 2, true,
       "sphere_left", "sphere_right", {E, 0, 0, {0}, kLeftHalf}, {E, 0, 0, {1}, kRightHalf}},
  };
  for (const Case& c : cases) {
    // Names the row in a failure message; the trace inside the loop adds the eye, as the checks
    // are the same for all rows.
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(c.made);
    CompositeRenderModel::Setup& setup = c.made->GetSetup();
    EXPECT_EQ(setup.mode, CompositeRenderModel::PLANES);
    EXPECT_EQ(setup.frameTextureCount, c.frameTextures);
    EXPECT_EQ(Rect(setup.viewport), glm::vec4(0, 0, 1000, 500));
    // This has to be an ASSERT, because the loop below indexes entries 0 and 1 without another
    // check.
    ASSERT_EQ(setup.subModels.size(), 2u);
    EXPECT_EQ(bool(setup.cameraController), c.sharedController);
    const Eye* eyes[] = {&c.l, &c.r};
    const char* names[] = {c.left, c.right};
    for (int i = 0; i < 2; ++i) {
      SCOPED_TRACE(i);
      const CompositeRenderModel::SubModel& sub = setup.subModels[size_t(i)];
      const Eye& e = *eyes[i];
      EXPECT_EQ(sub.name, names[i]);
      EXPECT_EQ(sub.textureIndices, e.indices);
      // The rectangles are compared exactly. That works because halves of 1000 and 500 have no
      // rounding in a float.
      EXPECT_EQ(Rect(sub.viewport), e.rect);
      EXPECT_EQ(sub.viewport.anchor, 0);
      const RenderModelType& t = sub.model->GetModelType();
      EXPECT_EQ(int(t.GetType()), e.type);
      EXPECT_EQ(int(t.GetImageLayout().Value()), e.layout);
      EXPECT_EQ(t.GetFisheyeIndex(), e.fisheyeIndex);
      EXPECT_EQ(t.GetContentModel(), 0);
      if (e.type == E) {
        EXPECT_FALSE(t.GetFisheyeModel());
      } else {
        // This compares pointers, so both eyes must share the fisheye model that was passed in; an
        // equal copy would fail.
        EXPECT_EQ(t.GetFisheyeModel(), fisheye);
      }
      // The cast also checks the class: a sub-model that is not a sphere must be a stitching
      // plane, or the else branch fails.
      if (auto sphere = std::dynamic_pointer_cast<orxrender::SphereRenderModel>(sub.model)) {
        EXPECT_EQ(sphere->GetCameraController().get(), setup.cameraController.get());  // one view for both eyes
      } else {
        EXPECT_TRUE(std::dynamic_pointer_cast<orxrender::PlaneStitchingRenderModel>(sub.model));
      }
    }
  }
  // The fields the functions pass through.
  EXPECT_TRUE(cases[0].made->GetSetup().subModels[0].model->GetModelType().GetDynamicVertex());
  EXPECT_FALSE(cases[1].made->GetSetup().subModels[1].model->GetModelType().GetDynamicVertex());
  // These checks pick rows by position: 4 is the side-by-side panorama and 6 the 2D
  // equirectangular sphere, the rows made with a 1 for the field in question. A row inserted above
  // them would shift the indices.
  EXPECT_EQ(cases[4].made->GetSetup().subModels[1].model->GetModelType().GetOutputEquiType(), 1);
  EXPECT_EQ(cases[6].made->GetSetup().subModels[0].model->GetModelType().GetInputEquiType(), 1);
}

// googletest runs suites whose names end in DeathTest before the others, which is why these checks
// have a suite of their own.
TEST(RenderModelFactoryDeathTest, LayoutChecksStopTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto fisheye = ZedeVazurozaRer::Func::ResolveFisheyeModel(kOffset);
  // EXPECT_DEATH treats the text as a regular expression and searches for it in the error output.
  // The bars are escaped so that they match the condition's || literally; unescaped they would
  // mean alternatives.
  const char* fisheyeCheck =
      "fisheyeLayout == ImageLayout::HORIZONTAL_MERGED \\|\\| fisheyeLayout == ImageLayout::RESPECTIVE_2_IMAGES";
  EXPECT_DEATH(RenderModelFactory::CreateFisheye2DVRSphere(fisheye, ImageLayout::LEFT_RIGHT, false), fisheyeCheck);
  EXPECT_DEATH(RenderModelFactory::CreateFisheye3DVRSphere(fisheye, ImageLayout::TOP_BOTTOM, false, false), fisheyeCheck);
  EXPECT_DEATH(RenderModelFactory::CreateFisheye3DVRPanorama(fisheye, ImageLayout::LEFT_HALF, false, 0,
                                                             ImageLayout::LEFT_RIGHT, false),
               fisheyeCheck);
  // The fisheye layout is a valid one here, so the program gets past that check and stops at the
  // one for the output layout.
  EXPECT_DEATH(RenderModelFactory::CreateFisheye3DVRPanorama(fisheye, ImageLayout::HORIZONTAL_MERGED, false, 0,
                                                             ImageLayout::HORIZONTAL_MERGED, false),
               "outputLayout == ImageLayout::LEFT_RIGHT \\|\\| outputLayout == ImageLayout::TOP_BOTTOM");
  // Part of the condition is enough for the match. RESPECTIVE_2_IMAGES is accepted by this
  // function too, as the table above shows, while a merged layout is refused.
  EXPECT_DEATH(RenderModelFactory::CreateEqui3DVRSphere(0, ImageLayout::HORIZONTAL_MERGED),
               "inputLayout == ImageLayout::LEFT_RIGHT");
}

}  // namespace
