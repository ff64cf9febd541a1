// The scene renderer on real GL: which frame groups are converted and what a
// conversion leaves in the pool and the converter cache (an NV12 frame
// against cv::cvtColor of its planes), the passes a model tree obtains for
// its filters (counted in the scene pool), the chain after a first filter
// that draws without input, composites and their sub-model passes, the
// reduced sizes of downsampling, and clearing without a model.
#include "Renderer/SceneRenderer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Base/MediaTextureGroup.h"
#include "Filters/FilterObject/ColorConverterCache.h"
#include "Filters/FilterObject/LookFilters.h"
#include "RenderModel/CompositeRenderModel.h"
#include "RenderObject/PlaneRenderObject.h"
#include "RenderObject/tests/object_kit.h"
#include "Source/tests/log_lines.h"
#include "av_toolbox/media_sample.h"

namespace orxrender_test {
namespace {

using namespace orxrender;

// A model that shows one texture over its content rectangle through an
// orthographic camera, with a preferred aspect ratio (0: none).
class PictureModel : public RenderModel {
 public:
  explicit PictureModel(float aspect = 0.0f) : RenderModel(RenderModelType(RenderModelType::PLANE)), aspect(aspect) {}
  void UpdateModel(const RenderModelType&) override {}
  bool SupportModel(const RenderModelType&) override { return true; }
  int GetRequiredTextureCount() override { return 1; }
  std::shared_ptr<Oryol::Camera> GetCamera() override { return camera; }
  float PreferredContentAspectRatio() override { return aspect; }
  void Show(const std::shared_ptr<FrameTextureData>& frame) { UpdateMediaTextures({frame}, 0.0); }
  std::shared_ptr<PlaneRenderObject> plane = std::make_shared<PlaneRenderObject>(1.0f, 1.0f, ImageLayout(), "plane");

 protected:
  bool OnUpdateMediaTexture(const std::vector<std::shared_ptr<FrameTextureData>>& t, double time) override {
    if (!t.empty()) plane->UpdateMediaTextures(t[0], time);
    return true;
  }
  void OnInit() override { GetScene()->AddChild(plane); }
  float aspect;
  std::shared_ptr<Oryol::OrthographicCamera> camera = [] {
    auto c = std::make_shared<Oryol::OrthographicCamera>();
    c->SetPosition(glm::vec3(0, 0, 1));
    return c;
  }();
};

// A copy filter that records its calls; configurable pass count, viewport
// use and drawing without input (then it draws its input into `markRect`).
class ProbeFilter : public OriginFilter {
 public:
  bool DrawsWithoutInput() const override { return withoutInput; }
  bool NeedsFullFrame() const override { return fullFrame; }
  int GetRenderTargetCount() const override { return passCount; }
  void UpdateTextures(const std::vector<Oryol::Id>& ids, const std::vector<Oryol::PooledPass*>& passes) override {
    inputs = ids;
    if (!withoutInput) OriginFilter::UpdateTextures(ids, passes);
  }
  void Render(const FilterRect& rect, const std::vector<Oryol::PooledPass*>& targets) override {
    rendered.push_back(rect);
    targetCount = targets.size();
    // The last of its passes holds its result.
    OriginFilter::Render(rect, targets.empty() ? targets : std::vector<Oryol::PooledPass*>{targets.back()});
  }
  void Draw(const FilterRect& rect) override { OriginFilter::Draw(withoutInput ? markRect : rect); }
  bool withoutInput = false, fullFrame = false;
  int passCount = 1;
  FilterRect markRect;
  std::vector<Oryol::Id> inputs;
  std::vector<FilterRect> rendered;
  size_t targetCount = 0;
};

class SceneRendererTest : public ObjectTest {
 protected:
  void SetUp() override {
    ObjectTest::SetUp();
    renderer = std::make_unique<SceneRenderer>();
    renderer->SetClearColor(0.0f, 0.0f, 1.0f, 1.0f);
  }
  void TearDown() override {
    models.clear();
    filters.clear();
    renderer.reset();
    ObjectTest::TearDown();
  }
  // A given-form texture of one colour, as a one-part frame.
  std::shared_ptr<FrameTextureData> solid(const cv::Scalar& rgba, int w = 8, int h = 8) {
    gfx->PushResourceLabel();
    const Oryol::Id tex = MakeTexture(cv::Mat(h, w, CV_8UC4, rgba));
    const Oryol::ResourceLabel label = gfx->PopResourceLabel();
    held.push_back(std::make_shared<MediaTexture>(gfx, w, h, tex, label));
    return frameOf({held.back()});
  }
  std::shared_ptr<PictureModel> picture(const cv::Scalar& rgba, float aspect = 0.0f) {
    auto m = std::make_shared<PictureModel>(aspect);
    m->Init(ctx);
    m->Show(solid(rgba));
    models.push_back(m);
    return m;
  }
  std::shared_ptr<ProbeFilter> filter() {
    filters.push_back(std::make_shared<ProbeFilter>());
    return filters.back();
  }
  std::vector<cv::Size> freeSceneSizes() const {
    std::vector<cv::Size> out;
    for (const auto& p : renderer->GetScenePassPool()->FreePasses()) {
      out.emplace_back(p.textureSetup.Width, p.textureSetup.Height);
    }
    return out;
  }
  // Renders into a w x h target pass and reads it back.
  cv::Mat renderInto(const std::shared_ptr<RenderModel>& model, int w, int h) {
    target = std::make_unique<Oryol::PooledPass>();
    const Target t = MakeTarget(w, h);
    target->pass = t.pass;
    target->texture = t.texture;
    renderer->Init(ctx, target.get());
    renderer->Render(glm::vec4(0, 0, w, h), model);
    return ReadTarget(gfx, t);
  }

  std::unique_ptr<SceneRenderer> renderer;
  std::unique_ptr<Oryol::PooledPass> target;
  std::vector<std::shared_ptr<RenderModel>> models;
  std::vector<std::shared_ptr<ProbeFilter>> filters;
};

const cv::Scalar kRed(220, 20, 30, 255), kGreen(20, 200, 40, 255), kMarker(250, 250, 0, 255), kBlue(0, 0, 255, 255);

bool isColour(const cv::Mat& region, const cv::Scalar& c) {
  return MaxRgbDifference(region, cv::Mat(region.size(), CV_8UC4, c)) <= 1.0;
}

// Without a model both forms clear to the clear colour; the texture form
// appends nothing.
TEST_F(SceneRendererTest, WithoutAModelTheTargetIsCleared) {
  const cv::Mat out = renderInto(nullptr, 32, 16);
  EXPECT_TRUE(isColour(out, kBlue));
  std::vector<Oryol::Id> textures;
  renderer->RenderToTexture(glm::vec4(0, 0, 32, 16), nullptr, textures);
  EXPECT_TRUE(textures.empty());
}

// The passes a model obtains, counted in the scene pool after the frame (the
// pool was empty before): none without filters, a content-sized scene pass
// for an ordinary filter drawing into the target at the content rectangle,
// one viewport-sized intermediate for a last filter of two passes, the
// viewport for a filter that works on it.
TEST_F(SceneRendererTest, PassesObtainedForTheFilters) {
  const struct {
    const char* what;
    int filterPasses;  // 0: no filter
    bool fullFrame;
    std::vector<cv::Size> passes;
    FilterRect rect;
  } cases[] = {
      {"no filter", 0, false, {}, {}},
      {"one ordinary filter", 1, false, {{400, 200}}, {0, 100, 400, 200}},
      {"a last filter of two passes", 2, false, {{400, 200}, {400, 400}}, {0, 100, 400, 200}},
      {"a filter on the viewport", 1, true, {{400, 400}}, {0, 0, 400, 400}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto model = picture(kRed, 2.0f);
    std::shared_ptr<ProbeFilter> f;
    if (c.filterPasses > 0) {
      f = filter();
      f->passCount = c.filterPasses;
      f->fullFrame = c.fullFrame;
      model->SetFilters({f});
    }
    renderer = std::make_unique<SceneRenderer>();
    renderer->SetClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    const cv::Mat out = renderInto(model, 400, 400);
    EXPECT_EQ(freeSceneSizes(), c.passes);
    // The picture fills the content rectangle (rows 100 to 299).
    EXPECT_TRUE(isColour(out(cv::Rect(0, 110, 400, 180)), kRed));
    if (f) {
      ASSERT_EQ(f->rendered.size(), 1u);
      EXPECT_EQ(f->rendered[0].y, c.rect.y);
      EXPECT_EQ(f->rendered[0].height, c.rect.height);
      EXPECT_EQ(f->targetCount, size_t(c.filterPasses));  // k - 1 passes and the target
    }
  }
}

// A first filter that draws without input, then a copy: the copy takes the
// pass that holds the scene and the first filter's marker.
TEST_F(SceneRendererTest, ChainContinuesFromTheFirstFiltersPicture) {
  auto model = picture(kRed);
  auto marker = filter();
  marker->withoutInput = true;
  marker->markRect = FilterRect{0, 0, 20, 10};
  auto copy = filter();
  model->SetFilters({marker, copy});
  // The marker filter draws its own texture of the marker colour.
  auto markerTexture = solid(kMarker);
  marker->SetAppContext(ctx);
  marker->SetInputTexture(markerTexture->GetTextureData(0)->mediaTexture->GetTexture());
  const cv::Mat marked = renderInto(model, 200, 100);
  EXPECT_TRUE(isColour(marked(cv::Rect(0, 0, 20, 10)), kMarker));
  EXPECT_TRUE(isColour(marked(cv::Rect(30, 20, 150, 70)), kRed));
  ASSERT_FALSE(copy->inputs.empty());
  EXPECT_EQ(freeSceneSizes(), (std::vector<cv::Size>{{200, 100}}));
}

// Conversion decisions: kinds 0 with one format pass unchanged; kinds 4 and
// 0 mixed, and one texture of kind 1, are converted.
TEST_F(SceneRendererTest, ConversionDecisions) {
  renderer->Init(ctx, nullptr);
  auto native = [&](int kind) {
    std::vector<std::unique_ptr<STex>> t;
    t.push_back(std::make_unique<STex>(0, kind, 0));
    t.push_back(std::make_unique<STex>(0, kind, 0));
    auto frame = std::make_shared<TextureFrame>(std::move(t), 8, 8, NV12_VIDEO, 2, 0, false, false);
    held.push_back(std::make_shared<MediaTexture>(gfx, 8, 8, frame, Oryol::Id::InvalidId()));
    return held.back();
  };
  auto given = [&]() { return solid(kRed)->GetTextureData(0)->mediaTexture; };
  auto group = [&](std::vector<std::shared_ptr<MediaTexture>> textures) {
    std::vector<std::shared_ptr<cor::MediaSample>> samples;
    for (size_t i = 0; i < textures.size(); i++) samples.push_back(SampleOf(NewFrame(8, 8, AV_PIX_FMT_NV12)));
    return std::make_shared<MediaTextureGroup>(std::make_shared<cor::VideoSampleGroup>(samples, std::vector<std::shared_ptr<cor::MediaSample>>{}),
                                               textures);
  };
  const struct {
    const char* what;
    std::shared_ptr<MediaTextureGroup> g;
    bool converts;
  } cases[] = {
      {"kind 0, one format", group({given(), given()}), false},
      {"kinds 4 and 0", group({native(Oryol::TextureType::TextureExternal), given()}), true},
      {"one texture of kind 1", group({native(1)}), true},
      {"one of kind 4", group({native(Oryol::TextureType::TextureExternal)}), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(renderer->IsMediaTextureNeedsConvert(*c.g), c.converts);
  }
}

// An NV12 frame converted through its frame's converter reads back as
// cv::cvtColor of its planes; rotation and flip carry over; the pool and the
// cache keep exactly what the last conversion used; a texture without a
// converter is passed on with one error line.
TEST_F(SceneRendererTest, ConversionOfAFrameGroup) {
  renderer->Init(ctx, nullptr);
  const int w = 96, h = 64;
  const Frame nv12 = MakeFrame(SmoothPicture(w, h), "NV12");
  auto texture = upload(nv12.frame);
  texture->SetRotation(90.0f);
  texture->SetFlipVertical(true);
  auto second = upload(MakeFrame(SmoothPicture(w, h), "I420").frame);
  const auto samples = std::vector<std::shared_ptr<cor::MediaSample>>{SampleOf(nv12.frame), SampleOf(nv12.frame)};
  auto group = std::make_shared<MediaTextureGroup>(
      std::make_shared<cor::VideoSampleGroup>(samples, std::vector<std::shared_ptr<cor::MediaSample>>{}),
      std::vector<std::shared_ptr<MediaTexture>>{texture, second});
  const auto converted = renderer->ConvertMediaTextureGroup(group);
  ASSERT_EQ(converted->GetMediaTextures().size(), 2u);
  const auto plain = converted->GetMediaTextures()[0];
  EXPECT_EQ(plain->GetFormatName(), "RGB");
  EXPECT_EQ(plain->GetRotation(), 90.0f);
  EXPECT_TRUE(plain->GetFlipVertical());
  EXPECT_EQ(renderer->GetConversionPassPool()->FreePasses().size(), 2u);
  EXPECT_EQ(renderer->GetConverterCache()->Size(), 2u);
  cv::Mat out(h, w, CV_8UC4);
  gfx->ReadPixels(0, 0, w, h, Oryol::PixelFormat::RGBA8, out.data, renderer->GetConversionPassPool()->FreePasses()[0].pass);
  EXPECT_LE(MaxRgbDifference(out, nv12.expected), 2.0);
  // One texture next: the pool and cache shrink to what it used.
  auto single = std::make_shared<MediaTextureGroup>(
      std::make_shared<cor::VideoSampleGroup>(std::vector<std::shared_ptr<cor::MediaSample>>{samples[0]},
                                              std::vector<std::shared_ptr<cor::MediaSample>>{}),
      std::vector<std::shared_ptr<MediaTexture>>{texture});
  renderer->ConvertMediaTextureGroup(single);
  EXPECT_EQ(renderer->GetConversionPassPool()->FreePasses().size(), 1u);
  EXPECT_EQ(renderer->GetConverterCache()->Size(), 1u);
  // An RGB frame's texture offers no converter.
  auto rgb = upload(MakeFrame(SmoothPicture(w, h), "RGB").frame);
  auto mixed = std::make_shared<MediaTextureGroup>(
      std::make_shared<cor::VideoSampleGroup>(std::vector<std::shared_ptr<cor::MediaSample>>{samples[0]},
                                              std::vector<std::shared_ptr<cor::MediaSample>>{}),
      std::vector<std::shared_ptr<MediaTexture>>{rgb});
  LogLines log;
  const auto passed = renderer->ConvertMediaTextureGroup(mixed);
  EXPECT_EQ(Only(log.Take(), 'E').size(), 1u);
  EXPECT_EQ(passed->GetMediaTextures()[0], rgb);
  held.insert(held.end(), {texture, second, rgb});
}

// Downsampling: a composite is drawn with the long side at 600; a
// 3840 x 1920 conversion of a group with cut-scene samples goes to 800 x 400.
TEST_F(SceneRendererTest, Downsampling) {
  for (const cv::Size& size : {cv::Size(1920, 1080), cv::Size(720, 1280)}) {
    SCOPED_TRACE(size.width);
    auto sub = picture(kGreen);
    CompositeRenderModel::Setup setup;
    setup.subModels = {{sub, SubModelViewport(), "", {}}};
    auto composite = std::make_shared<CompositeRenderModel>(setup);
    composite->Init(ctx);
    models.push_back(composite);
    renderer = std::make_unique<SceneRenderer>();
    renderer->SetDownsample(true);
    const cv::Mat out = renderInto(composite, size.width, size.height);
    const cv::Size reduced = size.width > size.height ? cv::Size(600, 337) : cv::Size(337, 600);
    EXPECT_EQ(freeSceneSizes(), std::vector<cv::Size>{reduced});
    EXPECT_TRUE(isColour(out(cv::Rect(10, 10, size.width - 20, size.height - 20)), kGreen));
  }
  renderer = std::make_unique<SceneRenderer>();
  renderer->Init(ctx, nullptr);
  renderer->SetDownsample(true);
  const auto big = NewFrame(3840, 1920, AV_PIX_FMT_NV12);
  auto a = upload(big), b = upload(big);
  held.insert(held.end(), {a, b});
  auto group = std::make_shared<MediaTextureGroup>(
      std::make_shared<cor::VideoSampleGroup>(std::vector<std::shared_ptr<cor::MediaSample>>{SampleOf(big)},
                                              std::vector<std::shared_ptr<cor::MediaSample>>{SampleOf(big)}),
      std::vector<std::shared_ptr<MediaTexture>>{a, b});
  LogLines log;
  const auto converted = renderer->ConvertMediaTextureGroup(group);
  const auto lines = Only(log.Take(), 'I');
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "I downsample framebuffer size to: 800x400"), 2);
  EXPECT_EQ(converted->GetMediaTextures()[0]->GetWidth(), 800);
  EXPECT_EQ(converted->GetMediaTextures()[0]->GetHeight(), 400);
}

// A composite of two sub-models in PLANES mode: each sub-model drawn into a
// pass of its viewport's size, the composite shows them side by side.
TEST_F(SceneRendererTest, CompositeDrawsItsSubModels) {
  CompositeRenderModel::Setup setup;
  setup.subModels = {{picture(kRed), SubModelViewport::FromRatios(0, 0, 0.5f, 1), "", {}},
                     {picture(kGreen), SubModelViewport::FromRatios(0.5f, 0, 0.5f, 1), "", {}}};
  auto composite = std::make_shared<CompositeRenderModel>(setup);
  composite->Init(ctx);
  models.push_back(composite);
  const cv::Mat out = renderInto(composite, 1000, 500);
  EXPECT_TRUE(isColour(out(cv::Rect(0, 0, 500, 500)), kRed));
  EXPECT_TRUE(isColour(out(cv::Rect(500, 0, 500, 500)), kGreen));
  EXPECT_EQ(freeSceneSizes(), (std::vector<cv::Size>{{500, 500}, {500, 500}}));
}

}  // namespace
}  // namespace orxrender_test

namespace orxrender_test {
namespace {

int64_t g_fpsNowNs = 0;
int64_t FpsNow() { return g_fpsNowNs; }

// The frames-per-second log on a clock the test drives: nothing while it is
// off; on, one "FPSCounter:render" line when a second has passed, with the
// frames counted over it, and counting starts again.
TEST_F(SceneRendererTest, FpsLogCountsRenderedFramesPerSecondOnItsClock) {
  g_fpsNowNs = 7'000'000'000;
  renderer = std::make_unique<SceneRenderer>(&FpsNow);
  renderer->SetClearColor(0.0f, 0.0f, 1.0f, 1.0f);
  auto model = picture(kRed);
  target = std::make_unique<Oryol::PooledPass>();
  const Target t = MakeTarget(16, 16);
  target->pass = t.pass;
  target->texture = t.texture;
  renderer->Init(ctx, target.get());
  auto countLines = [](const std::vector<std::string>& lines, std::vector<std::string>& fps) {
    for (const std::string& l : lines)
      if (l.find("FPSCounter:") != std::string::npos) fps.push_back(l);
  };
  std::vector<std::string> fps;
  {
    // Switched off: two seconds of frames log nothing.
    LogLines log;
    for (int i = 0; i < 20; ++i) {
      g_fpsNowNs += 100'000'000;
      renderer->Render(glm::vec4(0, 0, 16, 16), model);
    }
    countLines(log.Take(), fps);
  }
  EXPECT_TRUE(fps.empty());
  g_fpsNowNs = 10'000'000'000;
  renderer = std::make_unique<SceneRenderer>(&FpsNow);
  renderer->SetFpsLogEnabled(1);
  renderer->Init(ctx, target.get());
  {
    LogLines log;
    // 24 frames within 960 ms: no line yet; the 25th at 1000 ms gives 25.
    for (int i = 0; i < 24; ++i) {
      g_fpsNowNs += 40'000'000;
      renderer->Render(glm::vec4(0, 0, 16, 16), model);
    }
    countLines(log.Take(), fps);
  }
  EXPECT_TRUE(fps.empty());
  {
    LogLines log;
    g_fpsNowNs = 11'000'000'000;
    renderer->Render(glm::vec4(0, 0, 16, 16), model);
    // Ten frames over the next two seconds: 5.
    for (int i = 0; i < 9; ++i) {
      g_fpsNowNs += 100'000'000;
      renderer->Render(glm::vec4(0, 0, 16, 16), model);
    }
    g_fpsNowNs = 13'000'000'000;
    renderer->Render(glm::vec4(0, 0, 16, 16), model);
    countLines(log.Take(), fps);
  }
  ASSERT_EQ(fps.size(), 2u);
  EXPECT_EQ(fps[0], "I FPSCounter:render fps:25");
  EXPECT_EQ(fps[1], "I FPSCounter:render fps:5");
}

}  // namespace
}  // namespace orxrender_test
