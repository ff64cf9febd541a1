// The render model base: projection, content fitting, the texture-count
// warning, Init, and a quad drawn through RenderScene into a pass (real GL).
#include "RenderModel/RenderModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "Engine/Base/Camera.h"
#include "RenderObject/Programs/RenderPrograms.h"
#include "Source/tests/log_lines.h"
#include "gl_program_fixture.h"
#include "program_blocks.h"

namespace {

using orxrender::FitContentViewport;
using orxrender::FrameTextureData;
using orxrender::PerspectiveParams;
using orxrender::RenderModel;
using orxrender::RenderModelType;
using orxrender_test::LogLines;

// The expected matrix is built from the definition of a frustum. Half the near plane's height is
// tan(fov / 2) * near / zoom, and the half width is that times the aspect. In the first row this
// is tan(0.6) * 0.01, about 0.00684, and a half width of about 0.01216. So fov is the vertical
// angle in radians.
TEST(RenderModelBase, ProjectionMatrixIsTheFrustum) {
  const PerspectiveParams cases[] = {
      {1.2f, 16.0f / 9.0f, 0.01f, 2000.0f, 1.0f, 1.0f, 1.0f},
      {0.7f, 1.0f, 0.5f, 100.0f, 2.0f, 1.5f, 0.75f},
      {2.5f, 0.5f, 0.01f, 2000.0f, 0.8f, 1.0f, 2.0f},
  };
  for (const PerspectiveParams& p : cases) {
    const double t = std::tan(double(p.fov) / 2) * p.nearPlane / p.zoom;
    // The scales and the zoom divide the extents: a scaleX of 2 halves the frustum's width, which
    // makes the picture twice as wide.
    const float right = float(t * p.aspect / p.scaleX);
    const float top = float(t / p.scaleY);
    const glm::mat4 expected = glm::frustum(-right, right, -top, top, p.nearPlane, p.farPlane);
    const glm::mat4 m = orxrender::ProjectionMatrix(p);
    for (int c = 0; c < 4; ++c) {
      for (int r = 0; r < 4; ++r) {
        // The tolerance is relative for entries larger than 1 and an absolute 1e-5 for smaller
        // ones. glm indexes the column first, hence m[c][r].
        EXPECT_NEAR(m[c][r], expected[c][r], 1e-5 * std::max(1.0f, std::fabs(expected[c][r]))) << c << r;
      }
    }
  }
}

// Content 1 and 11 fit the picture inside the viewport, 3 covers the viewport and runs over its
// edges, and 2 and 10 leave it as it is. Fitting 16:9 into 1000 x 1000 gives a height of 562.5 and
// a top of (1000 - 562.5) / 2 = 218.75. Covering with aspect 2 gives a width of 2000 from x =
// -500. An aspect of 0 means no known size and changes nothing.
TEST(RenderModelBase, ContentFitting) {
  const struct {
    glm::vec4 in;
    int content;
    float aspect;
    glm::vec4 out;
  } cases[] = {
      {{0, 0, 1000, 1000}, 1, 16.0f / 9.0f, {0, 218.75f, 1000, 562.5f}},
      {{0, 0, 1000, 1000}, 11, 16.0f / 9.0f, {0, 218.75f, 1000, 562.5f}},
      {{0, 0, 1000, 500}, 1, 1.0f, {250, 0, 500, 500}},
      {{0, 0, 1000, 1000}, 3, 2.0f, {-500, 0, 2000, 1000}},
      {{0, 0, 1000, 1000}, 3, 0.5f, {0, -500, 1000, 2000}},
      {{0, 0, 1000, 1000}, 2, 2.0f, {0, 0, 1000, 1000}},
      {{0, 0, 1000, 1000}, 10, 2.0f, {0, 0, 1000, 1000}},
      {{0, 0, 1000, 1000}, 1, 0.0f, {0, 0, 1000, 1000}},
      {{0, 0, 1000, 1000}, 3, 0.0f, {0, 0, 1000, 1000}},
      // Less than a pixel off keeps the viewport's values.
      {{10, 20, 1000, 1000}, 1, 1.0015f, {10, 20, 1000, 1000 / 1.0015f}},
      {{0, 0, 1000, 999}, 1, 1.0f, {0, 0, 999, 999}},
  };
  for (const auto& c : cases) {
    // In the near-square rows the size is still fitted and just the origin stays put. For aspect
    // 1.0015 the height becomes about 998.5, and the offset of about 0.75 is dropped, so y remains
    // 20.
    const glm::vec4 v = FitContentViewport(c.in, c.content, c.aspect);
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(v[i], c.out[i]) << c.content << " " << c.aspect << " " << i;
  }
}

// A model that draws one full-viewport quad of a solid colour.
class QuadObject : public Oryol::RenderObject {
 public:
  explicit QuadObject(Oryol::Id texture) : RenderObject("Quad", glm::vec3(0, 1, 0)), texture(texture) {}
  // The order matters: the mesh and the pipeline are both created from spec, so its shader,
  // layout, textures and blocks have to be filled in first.
  int32_t SetupResources() override {
    const Oryol::ShaderSetup setup = orxrender::EquiPlaneProgram::Setup();
    spec.shader = gfx()->CreateResource(setup);
    spec.layout = setup.InputLayout();
    spec.fsTextures = {texture, texture};
    const glm::mat4 id(1.0f);
    // The vertex block takes two identity matrices in a row, 32 floats in all. Copying from the
    // address of the first element relies on glm storing a mat4 as 16 consecutive floats.
    std::vector<float> two(&id[0][0], &id[0][0] + 16);
    two.insert(two.end(), &id[0][0], &id[0][0] + 16);
    spec.blocks = {{Oryol::ShaderStage::VertexShader, 0, two},
                   {Oryol::ShaderStage::FragmentShader, 0, std::vector<float>(&id[0][0], &id[0][0] + 16)},
                   {Oryol::ShaderStage::FragmentShader, 1,
                    orxrender_test::TexFormatBlock(orxrender_test::Identity4(), 0, 0, 4, 4)}};
    mesh = orxrender_test::CreateGrid(gfx(), spec);
    pipeline = orxrender_test::CreatePipeline(gfx(), spec);
    return 0;
  }
  // The camera is ignored, so the quad fills whatever viewport the model has set; that makes the
  // viewport visible in the pixels. The draws counter tells the tests whether a frame got this
  // far.
  int32_t Render(Oryol::Camera*) override {
    ++draws;
    Oryol::DrawState ds;
    ds.Pipeline = pipeline;
    ds.Mesh[0] = mesh;
    for (size_t i = 0; i < spec.fsTextures.size(); i++) ds.FSTexture[i] = spec.fsTextures[i];
    gfx()->ApplyDrawState(ds);
    // Uniform blocks go to the pipeline that is currently applied, so this loop has to follow
    // ApplyDrawState.
    for (const auto& b : spec.blocks) {
      gfx()->ApplyUniformBlock(b.stage, b.slot, 0, b.values.data(), int(b.values.size() * sizeof(float)));
    }
    gfx()->Draw(0);
    return 0;
  }
  Oryol::Id texture, mesh, pipeline;
  orxrender_test::DrawSpec spec;
  int draws = 0;
};

// The smallest model that can be drawn: its hooks count their calls, so a test can see which steps
// of the base class ran. The aspect is fixed by the constructor, and the quad is null until Init
// has called OnInit.
class TestModel : public RenderModel {
 public:
  TestModel(const RenderModelType& type, Oryol::Id texture, float aspect)
      : RenderModel(type), texture(texture), aspect(aspect),
        camera(std::make_shared<Oryol::PerspectiveCamera>(1.0f, 1.0f, "Camera", glm::vec3(0, 1, 0))) {}
  void UpdateModel(const RenderModelType& type) override { modelType_ = type; }
  bool SupportModel(const RenderModelType&) override { return true; }
  // The throttling test depends on this number. The quad itself samples the id it was built with,
  // so the count affects the base class's check and not the picture.
  int GetRequiredTextureCount() override { return 2; }
  std::shared_ptr<Oryol::Camera> GetCamera() override { return camera; }
  float PreferredContentAspectRatio() override { return aspect; }
  bool OnUpdateMediaTexture(const std::vector<std::shared_ptr<FrameTextureData>>&, double) override {
    ++updates;
    return true;
  }
  void OnInit() override {
    ++inits;
    quad = std::make_shared<QuadObject>(texture);
    GetScene()->AddChild(quad);
  }
  void OnPrepareRender(const glm::vec4&) override { ++prepares; }

  Oryol::Id texture;
  float aspect;
  std::shared_ptr<Oryol::PerspectiveCamera> camera;
  std::shared_ptr<QuadObject> quad;
  int inits = 0, updates = 0, prepares = 0;
};

// Makes a frame with the given number of default-constructed texture entries; for the count check
// nothing but their number matters.
std::shared_ptr<FrameTextureData> Frame(size_t parts) {
  return std::make_shared<FrameTextureData>(std::vector<orxrender::TextureData>(parts));
}

class RenderModelGl : public orxrender_test::GLProgramTest {
 protected:
  void SetUp() override {
    GLProgramTest::SetUp();
    colour = MakeTexture(cv::Mat(4, 4, CV_8UC4, cv::Scalar(200, 100, 50, 255)), false);
    target = MakeTarget(100, 100);
    pass.pass = target.pass;
    pass.action = Oryol::PassAction::Clear(Oryol::PassColor(0.0f, 0.0f, 1.0f, 1.0f));
  }
  Oryol::Id colour;
  orxrender_test::Target target;
  orxrender::RenderPass pass;
};

// A repeated Init with the same context must not reach OnInit again, which would put a second quad
// into the scene.
TEST_F(RenderModelGl, InitTwiceWithTheSameContextInitialisesOnce) {
  TestModel model(RenderModelType(RenderModelType::PLANE), colour, 0.0f);
  EXPECT_FALSE(model.IsInited());
  model.Init(ctx);
  model.Init(ctx);
  EXPECT_TRUE(model.IsInited());
  EXPECT_EQ(model.inits, 1);
}

TEST_F(RenderModelGl, FittedQuadLeavesTheLetterboxInTheClearColour) {
  RenderModelType type(RenderModelType::PLANE);
  type.SetContentModel(RenderModelType::FIT);
  TestModel model(type, colour, 16.0f / 9.0f);
  model.Init(ctx);
  model.SetRenderPass(&pass);
  // (0, 21.875, 100, 56.25) is drawn at (0, 22, 100, 56).
  EXPECT_EQ(model.GetContentViewport({0, 0, 100, 100}), glm::vec4(0, 21.875f, 100, 56.25f));
  // Rounding gives a top of 22 and a height of 56, so the quad covers rows 22 to 77. The columns
  // 0, 50 and 99 show that it spans the full width, and the clear blue must remain above and
  // below.
  ASSERT_EQ(model.RenderScene({0, 0, 100, 100}), 0);
  EXPECT_EQ(model.quad->draws, 1);
  const cv::Mat out = orxrender_test::ReadTarget(gfx, target);
  for (int r = 0; r < 100; ++r) {
    const bool inside = r >= 22 && r < 78;
    for (int c : {0, 50, 99}) {
      const cv::Vec4b p = out.at<cv::Vec4b>(r, c);
      if (inside) {
        EXPECT_EQ(p, cv::Vec4b(200, 100, 50, 255)) << r << " " << c;
      } else {
        EXPECT_EQ(p, cv::Vec4b(0, 0, 255, 255)) << r << " " << c;
      }
    }
  }  // (0, 218.75, 1000, 562.5) is drawn at (0, 219, 1000, 563).
  // This viewport is larger than the 100 x 100 target, so the check reads the scene's stored
  // viewport and not pixels. It also settles the rounding of a half: 562.5 becomes 563.
  ASSERT_EQ(model.RenderScene({0, 0, 1000, 1000}), 0);
  const int32_t* v = model.GetScene()->viewport;
  EXPECT_EQ(std::vector<int32_t>(v, v + 4), (std::vector<int32_t>{0, 219, 1000, 563}));
}

TEST_F(RenderModelGl, TextureCountWarningIsThrottled) {
  TestModel model(RenderModelType(RenderModelType::PLANE), colour, 0.0f);
  model.Init(ctx);
  model.SetRenderPass(&pass);
  const std::string text = "W require texture count: 2, now have: 1";
  LogLines log;
  model.UpdateMediaTextures({Frame(1)}, 1.5);
  EXPECT_EQ(model.GetSampleTime(), 1.5);
  EXPECT_EQ(model.updates, 1);
  int answers = 0;
  // The model needs two textures and has one, so a call refuses the frame with -1 and the sum of
  // 201 calls is -201. The refusal comes early: neither the quad nor OnPrepareRender is reached.
  for (int i = 0; i < 201; ++i) answers += model.RenderScene({0, 0, 100, 100});
  EXPECT_EQ(answers, -201);
  EXPECT_EQ(model.quad->draws, 0);
  EXPECT_EQ(model.prepares, 0);
  // Two frames of one texture each: enough.
  model.UpdateMediaTextures({Frame(1), Frame(1)}, 2.0);
  EXPECT_EQ(model.RenderScene({0, 0, 100, 100}), 0);
  // Three: warned the same way, but drawn.
  model.UpdateMediaTextures({Frame(3)}, 3.0);
  EXPECT_EQ(model.RenderScene({0, 0, 100, 100}), 0);
  // The two draws are the frame with two textures and the one with three. Too few textures stop a
  // frame, while too many or none at all are logged and drawn.
  EXPECT_EQ(model.quad->draws, 2);
  // No textures: a warning of its own, and drawn.
  model.UpdateMediaTextures({}, 4.0);
  EXPECT_EQ(model.RenderScene({0, 0, 100, 100}), 0);
  const std::vector<std::string> lines = orxrender_test::Only(log.Take(), 'W');
  // 201 mismatches: the first at once, then one per 100; the 202nd (3
  // textures) is the 101st after a message, the 201st since the first.
  const std::vector<std::string> expected = {text, "W [repeat 100 times] require texture count: 2, now have: 1",
                                             "W [repeat 100 times] require texture count: 2, now have: 1",
                                             "W remove all textures ref"};
  EXPECT_EQ(lines, expected);
}

// The effective value is what the fitting works with. Spheres turn 2 into 10 and 1 into 11 and
// keep 3; the plane types keep what was set, and a content of 0 on a plane becomes 1, which fits
// the picture.
TEST_F(RenderModelGl, EffectiveContentModel) {
  const struct {
    RenderModelType::Type type;
    int content;
    int effective;
  } cases[] = {
      {RenderModelType::SPHERE_EQUIRECTANGULAR, 2, 10}, {RenderModelType::SPHERE_EQUIRECTANGULAR, 1, 11},
      {RenderModelType::SPHERE_EQUIRECTANGULAR, 3, 3},  {RenderModelType::PLANE, 2, 2},
      {RenderModelType::PLANE, 0, 1},                   {RenderModelType::PLANE_EQUIRECTANGULAR, 1, 1},
  };
  for (const auto& c : cases) {
    RenderModelType type(c.type);
    type.SetContentModel(c.content);
    TestModel model(type, colour, 2.0f);
    EXPECT_EQ(model.GetEffectiveContentModel(), c.effective) << c.type << " " << c.content;
  }
}

}  // namespace
