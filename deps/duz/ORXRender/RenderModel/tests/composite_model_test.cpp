// The composite render model: routing of an input frame texture group to the
// sub-models (whole group, parts of one frame texture, bad indices), names
// and planes, plane placement from the sub-model viewports (and when it is
// recomputed), interaction-area z orders, PLANES drawing of two sub-model
// outputs into a pass read back, and the MERGE_FILTER hand-over; the failed
// checks of programming errors.
#include "RenderModel/CompositeRenderModel.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Base/MediaTexture.h"
#include "Engine/Base/Camera.h"
#include "Filters/Composite/LottieFilter.h"
#include "Filters/FilterObject/FilterObject.h"
#include "RenderObject/PlaneRenderObject.h"
#include "Source/tests/log_lines.h"
#include "gl_program_fixture.h"

namespace {

using namespace orxrender;
using orxrender_test::LogLines;
using orxrender_test::Only;

// A sub-model that records what it is handed.
class RecordingModel : public RenderModel {
 public:
  RecordingModel() : RenderModel(RenderModelType(RenderModelType::PLANE)) {}
  void UpdateModel(const RenderModelType&) override {}
  bool SupportModel(const RenderModelType&) override { return true; }
  int GetRequiredTextureCount() override { return 1; }
  std::shared_ptr<Oryol::Camera> GetCamera() override { return camera; }
  void AdjustInteractionArea(Oryol::InteractionDispatcher*, float x, float y, float w, float h, int z) override {
    area = glm::vec4(x, y, w, h);
    zOrder = z;
  }
  std::vector<std::vector<std::shared_ptr<FrameTextureData>>> updates;
  glm::vec4 area{0.0f};
  int zOrder = -1;
  int inits = 0;

 protected:
  bool OnUpdateMediaTexture(const std::vector<std::shared_ptr<FrameTextureData>>& textures, double) override {
    updates.push_back(textures);
    return true;
  }
  void OnInit() override { inits++; }
  std::shared_ptr<Oryol::Camera> camera = std::make_shared<Oryol::OrthographicCamera>();
};

// The composite with its viewport step reachable.
class Composite : public CompositeRenderModel {
 public:
  using CompositeRenderModel::CompositeRenderModel;
  using CompositeRenderModel::OnPrepareRender;
};

// A frame texture of `count` parts marked by their sub-image numbers base,
// base + 1, ...
std::shared_ptr<FrameTextureData> parts(int count, int base) {
  std::vector<TextureData> entries;
  for (int i = 0; i < count; i++) entries.push_back(TextureData{nullptr, nullptr, base + i});
  return std::make_shared<FrameTextureData>(entries);
}

std::vector<int> marks(const std::vector<std::shared_ptr<FrameTextureData>>& list) {
  std::vector<int> out;
  for (const auto& f : list) {
    for (const auto& e : f->GetTextureDatas()) out.push_back(e.subImage);
  }
  return out;
}

struct Pair {
  std::shared_ptr<RecordingModel> first = std::make_shared<RecordingModel>();
  std::shared_ptr<RecordingModel> second = std::make_shared<RecordingModel>();
  CompositeRenderModel::Setup setup(std::vector<uint64_t> a, std::vector<uint64_t> b, int mode = 0) const {
    CompositeRenderModel::Setup s;
    s.mode = mode;
    s.subModels = {{first, SubModelViewport::FromRatios(0, 0, 0.5f, 1), "", a},
                   {second, SubModelViewport::FromRatios(0.5f, 0, 0.5f, 1), "", b}};
    return s;
  }
};

// Routing of the input group: which parts each sub-model renders, and the
// error lines of bad indices (every sub-model cleared, false).
TEST(CompositeModel, InputTextureRouting) {
  const struct {
    const char* what;
    std::vector<uint64_t> first, second;
    std::vector<std::shared_ptr<FrameTextureData>> group;
    bool ok;
    std::vector<int> firstGets, secondGets;  // part marks of the last update
    std::vector<std::string> errors;
  } cases[] = {
      {"empty indices take the whole group", {}, {}, {parts(2, 10), parts(1, 20)}, true, {10, 11, 20}, {10, 11, 20}, {}},
      {"one part of each frame texture", {0}, {1}, {parts(1, 10), parts(1, 20)}, true, {10}, {20}, {}},
      {"parts of one frame texture, reordered", {1, 0}, {2}, {parts(2, 10), parts(1, 20)}, true, {11, 10}, {20}, {}},
      {"parts of both frame textures", {0, 2}, {}, {parts(2, 10), parts(1, 20)}, false, {}, {},
       {"E bad texture indices setup: 2, valid range: 0~1"}},
      {"a first index beyond one frame texture", {2}, {}, {parts(2, 10)}, false, {}, {},
       {"E bad texture indices setup, indice: 2, should be: 0 ~ 1"}},
      {"the empty group", {0}, {1}, {}, true, {}, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Pair p;
    CompositeRenderModel composite(p.setup(c.first, c.second));
    LogLines log;
    EXPECT_EQ(composite.UpdateSubModelsInputTextures(c.group), c.ok);
    EXPECT_EQ(Only(log.Take(), 'E'), c.errors);
    ASSERT_FALSE(p.first->updates.empty());
    ASSERT_FALSE(p.second->updates.empty());
    EXPECT_EQ(marks(p.first->updates.back()), c.firstGets);
    EXPECT_EQ(marks(p.second->updates.back()), c.secondGets);
  }
  // The null group changes nothing.
  Pair p;
  CompositeRenderModel composite(p.setup({}, {}));
  EXPECT_TRUE(composite.UpdateSubModelsInputTextureGroup(nullptr));
  EXPECT_TRUE(p.first->updates.empty());
  // Without sub-models nothing is required.
  EXPECT_EQ(CompositeRenderModel(CompositeRenderModel::Setup()).GetRequiredTextureCount(), 0);
  EXPECT_EQ(composite.GetRequiredTextureCount(), 2);
  EXPECT_EQ(composite.AsCompositeRenderModel(), &composite);
}

TEST(CompositeModelDeathTest, ProgrammingErrorsAreFailedChecks) {
  testing::FLAGS_gtest_death_test_style = "threadsafe";
  Pair p;
  EXPECT_DEATH(
      {
        CompositeRenderModel c(p.setup({}, {}));
        c.UpdateSubModelsInputTextures({parts(1, 0), parts(1, 1), parts(1, 2)});
      },
      "currently only support one or two frame textures: 3");
  EXPECT_DEATH(CompositeRenderModel c(p.setup({}, {}, 2)), "Check failed \\(setup_.mode == PLANES");
}

class CompositeGL : public orxrender_test::GLProgramTest {
 protected:
  void TearDown() override {
    models.clear();
    textures.clear();
    GLProgramTest::TearDown();
  }
  // A frame texture of one part: a solid colour texture.
  std::shared_ptr<FrameTextureData> solid(const cv::Scalar& rgba) {
    gfx->PushResourceLabel();
    const Oryol::Id tex = MakeTexture(cv::Mat(8, 8, CV_8UC4, rgba));
    const Oryol::ResourceLabel label = gfx->PopResourceLabel();
    textures.push_back(std::make_shared<MediaTexture>(gfx, 8, 8, tex, label));
    return std::make_shared<FrameTextureData>(std::vector<TextureData>{TextureData{textures.back(), nullptr, 0}});
  }
  std::vector<std::shared_ptr<RenderModel>> models;
  std::vector<std::shared_ptr<MediaTexture>> textures;
};

// Unnamed sub-models are named by position and get a plane each; placement
// follows the viewports, is kept for the same viewport and redone after
// SetSubModelViewport; sub-model areas take their index as z order.
TEST_F(CompositeGL, PlanesNamesPlacementAndAreas) {
  Pair p;
  auto setup = p.setup({}, {});
  setup.subModels[1].name = "right";
  auto composite = std::make_shared<Composite>(setup);
  models.push_back(composite);
  composite->Init(ctx);
  EXPECT_EQ(p.first->inits, 1);
  EXPECT_EQ(composite->GetSetup().subModels[0].name, "composite_object_0");
  EXPECT_EQ(composite->GetSetup().subModels[1].name, "right");
  auto left = composite->GetScene()->FindChildByName("composite_object_0");
  auto right = composite->GetScene()->FindChildByName("right");
  ASSERT_TRUE(left && right);
  EXPECT_TRUE(std::dynamic_pointer_cast<PlaneRenderObject>(left));
  const glm::vec4 v(0, 0, 1000, 500);
  composite->OnPrepareRender(v);
  EXPECT_EQ(left->Position(), glm::vec3(-0.5f, 0, 0));
  EXPECT_EQ(left->Scale(), glm::vec3(0.5f, 1, 1));
  EXPECT_EQ(right->Position(), glm::vec3(0.5f, 0, 0));
  left->SetPosition(glm::vec3(9, 9, 9));
  composite->OnPrepareRender(v);
  EXPECT_EQ(left->Position(), glm::vec3(9, 9, 9));
  composite->SetSubModelViewport(SubModelViewport::FromRatios(0.25f, 0.5f, 0.5f, 0.5f), 0);
  composite->OnPrepareRender(v);
  // Bottom-up rectangle (250, 0, 500, 250): centre (500, 125) of (500, 250).
  EXPECT_EQ(left->Position(), glm::vec3(0, -0.5f, 0));
  EXPECT_EQ(left->Scale(), glm::vec3(0.5f, 0.5f, 1));
  composite->AdjustInteractionArea(nullptr, 0, 0, 1000, 500, 7);
  EXPECT_EQ(p.first->zOrder, 0);
  EXPECT_EQ(p.second->zOrder, 1);
  EXPECT_EQ(p.first->area, glm::vec4(250, 250, 500, 250));
  EXPECT_EQ(p.second->area, glm::vec4(500, 0, 500, 500));
}

// Two sub-model outputs of different colours drawn as planes into a
// 1000 x 500 pass: the left half shows one, the right half the other.
TEST_F(CompositeGL, PlanesDrawTheSubModelOutputs) {
  Pair p;
  auto composite = std::make_shared<Composite>(p.setup({}, {}));
  models.push_back(composite);
  composite->Init(ctx);
  composite->UpdateMediaTextures({solid(cv::Scalar(200, 30, 40, 255)), solid(cv::Scalar(20, 180, 90, 255))}, 0.0);
  const orxrender_test::Target t = MakeTarget(1000, 500);
  const RenderPass pass{t.pass, Oryol::PassAction::Clear(Oryol::PassColor(0, 0, 0, 1))};
  composite->SetRenderPass(&pass);
  EXPECT_EQ(composite->RenderScene(glm::vec4(0, 0, 1000, 500)), 0);
  const cv::Mat out = orxrender_test::ReadTarget(gfx, t);
  const cv::Mat leftHalf = out(cv::Rect(0, 0, 500, 500)), rightHalf = out(cv::Rect(500, 0, 500, 500));
  EXPECT_EQ(orxrender_test::MaxRgbDifference(leftHalf, cv::Mat(500, 500, CV_8UC4, cv::Scalar(200, 30, 40, 255))), 0);
  EXPECT_EQ(orxrender_test::MaxRgbDifference(rightHalf, cv::Mat(500, 500, CV_8UC4, cv::Scalar(20, 180, 90, 255))), 0);
}

// A filter that records what the composite hands it.
class RecordingFilter : public FilterObject {
 public:
  std::string GetName() const override { return "RecordingFilter"; }
  std::string GetTypeTag() const override { return "Recording"; }
  void SetInputTexture(const Oryol::Id&) override {}
  Oryol::ShaderSetup GetShaderSetup() override { return Oryol::ShaderSetup(); }
  void InitResources() override {}
  void UpdateTextures(const std::vector<Oryol::Id>& ids) override { received = ids; }
  void Draw(const FilterRect& rect) override { drawn.push_back(rect); }
  std::vector<Oryol::Id> received;
  std::vector<FilterRect> drawn;
};

// MERGE_FILTER: the sub-models' textures reach the filter in order, and the
// filter draws the composite's viewport into the model's pass.
TEST_F(CompositeGL, MergeFilterTakesTheOutputsInOrder) {
  Pair p;
  auto setup = p.setup({}, {}, CompositeRenderModel::MERGE_FILTER);
  auto filter = std::make_shared<RecordingFilter>();
  setup.mergeFilter = filter;
  auto composite = std::make_shared<Composite>(setup);
  models.push_back(composite);
  composite->Init(ctx);
  EXPECT_EQ(filter->GetAppContext(), ctx);
  EXPECT_TRUE(composite->GetScene()->Children().empty());
  const auto a = solid(cv::Scalar(1, 2, 3, 255)), b = solid(cv::Scalar(4, 5, 6, 255));
  composite->UpdateMediaTextures({b, a}, 0.0);
  EXPECT_EQ(filter->received, (std::vector<Oryol::Id>{textures[1]->GetTexture(), textures[0]->GetTexture()}));
  const orxrender_test::Target t = MakeTarget(64, 32);
  const RenderPass pass{t.pass, Oryol::PassAction::Clear(Oryol::PassColor(0, 0, 0, 1))};
  composite->SetRenderPass(&pass);
  EXPECT_EQ(composite->RenderScene(glm::vec4(0, 0, 64, 32)), 0);
  ASSERT_EQ(filter->drawn.size(), 1u);
  EXPECT_EQ(filter->drawn[0].width, 64.0f);
  EXPECT_EQ(filter->drawn[0].height, 32.0f);
}

// A merging Lottie overlay takes the viewport's size as its render area when
// the viewport changes, and keeps it while the viewport stays.
TEST_F(CompositeGL, MergeFilterGivesALottieOverlayItsRenderArea) {
  Pair p;
  auto setup = p.setup({}, {}, CompositeRenderModel::MERGE_FILTER);
  auto lottie = std::make_shared<LottieFilter>();
  setup.mergeFilter = lottie;
  auto composite = std::make_shared<Composite>(setup);
  models.push_back(composite);
  composite->Init(ctx);
  composite->OnPrepareRender(glm::vec4(0, 0, 640, 320));
  EXPECT_EQ(lottie->Params()[0], 640.0f);
  EXPECT_EQ(lottie->Params()[1], 320.0f);
  std::vector<std::string> errors;
  {
    LogLines log;
    composite->OnPrepareRender(glm::vec4(0, 0, 640, 320));
    errors = Only(log.Take(), 'E');
  }
  EXPECT_TRUE(errors.empty());
  // A new size reaches the filter, which reports the change of its area.
  {
    LogLines log;
    composite->OnPrepareRender(glm::vec4(0, 0, 800, 400));
    errors = Only(log.Take(), 'E');
  }
  EXPECT_EQ(lottie->Params()[0], 800.0f);
  EXPECT_EQ(lottie->Params()[1], 400.0f);
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_NE(errors[0].find("render width mismatch"), std::string::npos) << errors[0];
}

TEST_F(CompositeGL, MergeFilterChecks) {
  testing::FLAGS_gtest_death_test_style = "threadsafe";
  Pair p;
  EXPECT_DEATH(
      {
        auto c = std::make_shared<Composite>(p.setup({}, {}, CompositeRenderModel::MERGE_FILTER));
        c->Init(ctx);
      },
      "Check failed \\(setup_.mergeFilter != nullptr\\)");
  auto setup = p.setup({}, {}, CompositeRenderModel::MERGE_FILTER);
  setup.mergeFilter = std::make_shared<RecordingFilter>();
  auto composite = std::make_shared<Composite>(setup);
  models.push_back(composite);
  composite->Init(ctx);
  EXPECT_DEATH(composite->UpdateMediaTextures({parts(2, 0)}, 0.0), "GetTextureDataCount\\(\\) == 1");
}

}  // namespace
