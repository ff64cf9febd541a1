// Render objects, groups and scenes, and the render-pass pool, on a real
// graphics module (OpenGL under X, Xvfb in CI). Everything runs on the
// instance's render thread, as the engine requires.
#include <gtest/gtest.h>

#include <QtTest/QTest>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "Core/App.h"
#include "Core/AppContext.h"
#include "Core/Core.h"
#include "Core/private/qt/OryolWidget.h"
#include "Assets/Gfx/MeshBuilder.h"
#include "Engine/Base/Camera.h"
#include "Engine/Render/RenderObject.h"
#include "Engine/Render/RenderPassPool.h"
#include "Gfx/Gfx.h"
#include "scene_gfx_app.h"
#include "scene_log_capture.h"
#include "llog_testing/wait_limit.h"

using namespace Oryol;
using orxoryol_test::LineRecorder;

namespace {

constexpr int kWaitMs = orxoryol_test::kGfxWaitMs;
const glm::vec3 kUp(0, 1, 0);

using orxoryol_test::GfxApp;

// A drawable that records what happens to it.
class Probe : public RenderObject {
 public:
  // The two status values become the results of SetupResources() and Render(), so a test can
  // script a failure per object. The journal is borrowed and has to outlive the probe.
  Probe(const std::string& name, std::vector<std::string>* journal, int32 setupStatus = 0, int32 renderStatus = 0)
      : RenderObject(name, kUp), journal(journal), setupStatus(setupStatus), renderStatus(renderStatus) {}
  int32 SetupResources() override {
    journal->push_back(Name() + ":setup");
    // The texture is made before the status is returned, so a probe told to fail still has a
    // resource whose lifetime can be checked.
    texture = gfx()->CreateResource(TextureSetup::RenderTarget2D(4, 4));
    return setupStatus;
  }
  int32 Render(Camera*) override {
    journal->push_back(Name() + ":render");
    return renderStatus;
  }
  void OnBeforeRenderPass(Camera* camera, const glm::vec4& rect) override {
    // Written before the base class runs, so the entry appears even when the base turns the call
    // down, as it does for an object that was never initialised.
    journal->push_back(Name() + ":before");
    RenderObject::OnBeforeRenderPass(camera, rect);
  }
  void OnAfterRenderPass(Camera* camera) override {
    journal->push_back(Name() + ":after");
    RenderObject::OnAfterRenderPass(camera);
  }
  std::vector<std::string>* journal;
  int32 setupStatus;
  int32 renderStatus;
  Id texture;
};

class ProbeGroup : public RenderObjectGroup {
 public:
  ProbeGroup(const std::string& name, std::vector<std::string>* journal, int32 setupStatus = 0)
      : RenderObjectGroup(name, kUp), journal(journal), setupStatus(setupStatus) {}
  // Creates nothing on the GPU. A non-zero status here keeps the group from initialising its
  // children.
  int32 SetupResources() override {
    journal->push_back(Name() + ":setup");
    return setupStatus;
  }
  void OnBeforeRenderPass(Camera* camera, const glm::vec4& rect) override {
    // The base call comes first and visits the children, so their "before" entries land ahead of
    // the group's own. Swapping the two lines would change the order PassProtocolAndStatuses
    // expects.
    RenderObjectGroup::OnBeforeRenderPass(camera, rect);
    journal->push_back(Name() + ":before");
  }
  std::vector<std::string>* journal;
  int32 setupStatus;
};

// One app and one widget serve the whole suite, while the journal is new for each test because
// gtest builds a fresh fixture object. Test bodies run inside app->run(), which carries them to
// the render thread.
class SceneGlTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Called before the app exists, so there is already a recorder when the engine's thread
    // starts.
    LineRecorder::Get();
    app = new GfxApp();
    app->StartMainLoop();
    widget = new OryolWidget();
    widget->resize(64, 48);
    widget->setRenderer(app);
    widget->show();
    // Both waits keep processing Qt events, which the window needs in order to appear. The app's
    // ready flag is polled after the window is exposed, and a timeout in either wait fails the
    // suite setup.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(widget, llog_testing::WaitLimitMs(5000)));
    ASSERT_TRUE(QTest::qWaitFor([] { return app->ready.load(); }, llog_testing::WaitLimitMs(kWaitMs)));
  }
  static void TearDownTestSuite() {
    // The renderer is detached and the main loop stopped before either object is deleted, so
    // neither the widget nor the loop is left using a deleted app.
    widget->removeRenderer();
    app->StopMainLoop();
    delete widget;
    delete app;
  }
  // The inner assertion merely leaves the lambda and records its failure; the outer one checks the
  // result of run() itself.
  void SetUp() override { ASSERT_TRUE(app->run([] { ASSERT_TRUE(app->gfx()->IsValid()); })); }
  AppContext* ctx() const { return app->appContextPtr(); }
  Gfx* gfx() const { return app->gfx(); }
  // Destruction is deferred to the end of the frame: commit, then look.
  bool alive(const Id& id) const {
    // Asking has a side effect: each call ends the current frame. Keep it out of the span between
    // BeginPass() and EndPass().
    gfx()->CommitFrame(false);
    return gfx()->QueryResourceInfo(id).State == ResourceState::Valid;
  }

  static GfxApp* app;
  static OryolWidget* widget;
  std::vector<std::string> journal;
};
GfxApp* SceneGlTest::app = nullptr;
OryolWidget* SceneGlTest::widget = nullptr;

}  // namespace

// The status of the first Init() is remembered: the second call returns the same 4 although the
// journal shows a single setup. The inner scope holds the sole owner of the probe, so its closing
// brace runs the destructor.
TEST_F(SceneGlTest, InitOncePerContextAndDestroyByLabel) {
  ASSERT_TRUE(app->run([&] {
    Id texture;
    {
      auto p = std::make_shared<Probe>("p", &journal, 4);
      EXPECT_EQ(p->Init(ctx()), 4);
      EXPECT_EQ(p->Init(ctx()), 4);  // the same context: nothing created again
      EXPECT_EQ(journal, (std::vector<std::string>{"p:setup"}));
      EXPECT_NE(p->Label(), ResourceLabels::Invalid);
      texture = p->texture;
      EXPECT_TRUE(alive(texture));
      EXPECT_EQ(p->gfx(), gfx());
    }
    // The destructor destroyed the label's resources.
    EXPECT_FALSE(alive(texture));
  }));
}

// Contrasts two failures. A failing child does not stop its siblings, and its status becomes the
// group's result; a failing group never reaches its children.
TEST_F(SceneGlTest, GroupInitOrderAndFailingGroup) {
  ASSERT_TRUE(app->run([&] {
    auto group = std::make_shared<ProbeGroup>("g", &journal);
    auto a = std::make_shared<Probe>("a", &journal, 0);
    auto b = std::make_shared<Probe>("b", &journal, 3);
    auto c = std::make_shared<Probe>("c", &journal, 0);
    group->AddChild(a);
    // A plain Object3D between the probes has nothing to initialise and must simply be passed
    // over.
    group->AddChild(std::make_shared<Object3D>("plain", kUp));
    group->AddChild(b);
    group->AddChild(c);
    EXPECT_TRUE(journal.empty());  // an uninitialised group creates nothing
    // The children return 0, 3 and 0. The result is 3, so the success of the last child does not
    // hide the earlier failure.
    EXPECT_EQ(group->Init(ctx()), 3);
    EXPECT_EQ(journal, (std::vector<std::string>{"g:setup", "a:setup", "b:setup", "c:setup"}));
    journal.clear();
    auto failing = std::make_shared<ProbeGroup>("f", &journal, 9);
    auto child = std::make_shared<Probe>("child", &journal);
    failing->AddChild(child);
    EXPECT_EQ(failing->Init(ctx()), 9);
    EXPECT_EQ(journal, (std::vector<std::string>{"f:setup"}));
    // The child stays uninitialised because its parent's own setup returned 9 first.
    EXPECT_FALSE(child->IsInited());
  }));
}

TEST_F(SceneGlTest, AddingToAnInitialisedSceneInitialisesAtOnce) {
  ASSERT_TRUE(app->run([&] {
    auto scene = std::make_shared<Scene>("Scene", kUp);
    EXPECT_TRUE(scene->IsScene());
    EXPECT_EQ(scene->Init(ctx()), 0);
    auto group = std::make_shared<ProbeGroup>("g", &journal);
    auto leaf = std::make_shared<Probe>("leaf", &journal);
    group->AddChild(leaf);
    // The group has no context yet, so adding a leaf to it creates nothing.
    EXPECT_TRUE(journal.empty());
    // Cleared just before AddChild(), so the line looked for below can only come from that call or
    // later.
    LineRecorder::Get().Clear();
    scene->AddChild(group);
    // One AddChild() initialises the whole subtree, parent before child.
    EXPECT_EQ(journal, (std::vector<std::string>{"g:setup", "leaf:setup"}));
    EXPECT_TRUE(LineRecorder::Get().Has("3:RenderObject(g) OnObjectAdded: Init\n"));
    EXPECT_EQ(leaf->FindScene(), scene.get());
    // The search covers ancestors and not the object itself, so a scene at the root finds none.
    EXPECT_EQ(scene->FindScene(), nullptr);
    EXPECT_TRUE(leaf->IsInited());
  }));
}

// Walks one full pass: before callbacks, rendering, after callbacks. It checks the order of calls,
// the viewport each object sees, and how the children's statuses merge into one.
TEST_F(SceneGlTest, PassProtocolAndStatuses) {
  ASSERT_TRUE(app->run([&] {
    auto scene = std::make_shared<Scene>("Scene", kUp);
    auto group = std::make_shared<ProbeGroup>("g", &journal);
    // Scripted Render() results for p0 to p3. Two differ from zero, so the test can tell whether
    // the first or the last of them wins.
    const int32 statuses[] = {0, 3, 0, 5};
    std::vector<std::shared_ptr<Probe>> probes;
    for (int i = 0; i < 4; i++) {
      probes.push_back(std::make_shared<Probe>("p" + std::to_string(i), &journal, 0, statuses[i]));
      group->AddChild(probes.back());
    }
    auto cam = std::make_shared<PerspectiveCamera>(1.0f, 1.0f, "cam", kUp);
    scene->AddChild(cam);  // skipped by every pass callback
    scene->AddChild(group);
    scene->Init(ctx());
    // Drops the setup entries, leaving the journal with the pass callbacks alone.
    journal.clear();
    scene->SetViewport(1, 2, 30, 20);
    const glm::vec4 rect(1, 2, 30, 20);
    scene->OnBeforeRenderPass(cam.get(), rect);
    // The rectangle travels from the scene through the group down to the probes.
    EXPECT_EQ(probes[2]->PassViewport(), rect);
    EXPECT_EQ(scene->PassViewport(), rect);
    // The counter is compared with its earlier value, not with zero. One render of the scene may
    // raise it by exactly one, however many children are drawn.
    const int32 before = gfx()->FrameStats().NumApplyViewPort;
    gfx()->BeginPass();
    // All four probes render even though p1 returns 3, and the last non-zero status, 5 from p3, is
    // the result.
    EXPECT_EQ(scene->Render(cam.get()), 5);
    gfx()->EndPass();
    EXPECT_EQ(gfx()->FrameStats().NumApplyViewPort, before + 1);
    scene->OnAfterRenderPass(cam.get());
    // The pass viewport is valid only during a pass; the after callback resets it to zero.
    EXPECT_EQ(probes[2]->PassViewport(), glm::vec4(0.0f));
    // There is no "g:render" or "g:after" because ProbeGroup does not override those two methods.
    EXPECT_EQ(journal, (std::vector<std::string>{"p0:before", "p1:before", "p2:before", "p3:before", "g:before",
                                                 "p0:render", "p1:render", "p2:render", "p3:render", "p0:after",
                                                 "p1:after", "p2:after", "p3:after"}));
    // The statuses are now 0, 3, 0, 0. The last non-zero one is 3 from p1, and the zeros after it
    // do not reset the result.
    probes[3]->renderStatus = 0;
    EXPECT_EQ(group->Render(cam.get()), 3);
    gfx()->CommitFrame(false);
  }));
}

TEST_F(SceneGlTest, UninitialisedObjectWarnsBeforeThePass) {
  ASSERT_TRUE(app->run([&] {
    auto p = std::make_shared<Probe>("lonely", &journal);
    LineRecorder::Get().Clear();
    p->OnBeforeRenderPass(nullptr, glm::vec4(1, 1, 1, 1));
    // The rectangle was not taken over: without Init() the base class logs and leaves the viewport
    // at zero.
    EXPECT_EQ(p->PassViewport(), glm::vec4(0.0f));
    const auto lines = LineRecorder::Get().Lines();
    // Has to be a fatal assertion, since the checks below index the first line.
    ASSERT_EQ(lines.size(), 1u);
    // The object's address sits in the middle of the message and varies between runs, so the text
    // is matched by its tail here and by its start below.
    EXPECT_NE(lines[0].find(", name: lonely). You must call Init() after Render Object constructed\n"),
              std::string::npos);
    EXPECT_EQ(lines[0].rfind("2:RenderObject not init, can't render RenderObject: 0x", 0), 0u);
  }));
}

TEST_F(SceneGlTest, RenderPassPoolHitMissAndEviction) {
  ASSERT_TRUE(app->run([&] {
    const uint16 clamp = TextureWrapMode::ClampToEdge, repeat = TextureWrapMode::Repeat;
    // The second argument limits the free list to one pass. The limit is applied when Obtain()
    // misses, not when a pass is recycled.
    RenderPassPool pool(ctx(), 1);
    PooledPass a = pool.Obtain(640, 480, true, false, clamp);
    EXPECT_TRUE(alive(a.pass));
    EXPECT_TRUE(alive(a.texture));
    EXPECT_EQ(a.textureSetup.DepthFormat, PixelFormat::D16);
    EXPECT_EQ(a.textureSetup.ColorFormat, PixelFormat::RGBA8);
    // The same texture id serves as colour and depth target when depth is asked for.
    EXPECT_EQ(a.passSetup.DepthStencilTexture, a.texture);
    pool.Recycle(a);
    // Hit: the same pass comes back.
    PooledPass again = pool.Obtain(640, 480, true, false, clamp);
    EXPECT_EQ(again.pass, a.pass);
    // A pass that is handed out leaves the free list and belongs to the caller until it is
    // recycled.
    EXPECT_TRUE(pool.FreePasses().empty());
    // Puts the pass back so that the next miss finds a full list and has something to evict.
    pool.Recycle(again);
    // Misses on depth or wrap: the full free list loses its oldest pass first.
    PooledPass noDepth = pool.Obtain(640, 480, false, false, clamp);
    EXPECT_NE(noDepth.pass, a.pass);
    // The list held one pass, which is its limit, so the miss destroyed it before making a new
    // one.
    EXPECT_FALSE(alive(a.pass));
    EXPECT_FALSE(noDepth.passSetup.DepthStencilTexture.IsValid());
    pool.Recycle(noDepth);
    // Differs from the recycled pass in wrap mode alone, which is enough to miss.
    PooledPass wrapped = pool.Obtain(640, 480, false, false, repeat);
    EXPECT_NE(wrapped.pass, noDepth.pass);
    EXPECT_FALSE(alive(noDepth.pass));
    // Multisampling: a new pass where the hardware has multisampled targets,
    // the single-sample pass again where it has not.
    pool.Recycle(wrapped);
    PooledPass ms = pool.Obtain(640, 480, false, true, repeat);
    if (gfx()->QueryFeature(GfxFeature::MSAARenderTargets)) {
      EXPECT_EQ(ms.textureSetup.SampleCount, 4);
      EXPECT_NE(ms.pass, wrapped.pass);
    } else {
      EXPECT_EQ(ms.pass, wrapped.pass);
    }
    // This pass is still out of the pool, so it is destroyed through its label.
    gfx()->DestroyResources(ms.label);
    // Recycling never destroys: three kept until the next miss takes the oldest only.
    pool.Clear();
    // The first two requests share a key, but neither pass has been recycled in between, so the
    // pool has to create both.
    PooledPass p1 = pool.Obtain(32, 32, false, false, clamp);
    PooledPass p2 = pool.Obtain(32, 32, false, false, clamp);
    PooledPass p3 = pool.Obtain(64, 64, false, false, clamp);
    pool.Recycle(p1);
    pool.Recycle(p2);
    pool.Recycle(p3);
    EXPECT_EQ(pool.FreePasses().size(), 3u);
    EXPECT_TRUE(alive(p1.pass) && alive(p2.pass) && alive(p3.pass));
    // Two free passes with one key: the older is handed out first.
    PooledPass first = pool.Obtain(32, 32, false, false, clamp);
    EXPECT_EQ(first.pass, p1.pass);
    // The free list is now p2, p3, over its limit of one. A miss evicts a single pass, the oldest,
    // so p2 goes and p3 stays.
    PooledPass miss = pool.Obtain(320, 240, false, false, clamp);
    EXPECT_FALSE(alive(p2.pass));
    EXPECT_TRUE(alive(p3.pass));
    EXPECT_EQ(pool.FreePasses().size(), 1u);
    // Passes that are still handed out are not in the free list that Clear() empties, so both are
    // destroyed by label.
    gfx()->DestroyResources(first.label);
    gfx()->DestroyResources(miss.label);
    pool.Clear();
    EXPECT_FALSE(alive(p3.pass));
    gfx()->CommitFrame(false);
  }));
}

// Needs no window or app. gtest runs suites whose names end in DeathTest before the others, so
// this comes ahead of the suite that starts the render thread.
TEST(SceneGlDeathTest, GfxAccessorWithoutContextIsFatal) {
  // The threadsafe style starts the test program afresh for each death check instead of going on
  // from a bare fork.
  testing::FLAGS_gtest_death_test_style = "threadsafe";
  std::vector<std::string> journal;
  auto p = std::make_shared<Probe>("p", &journal);
  EXPECT_ENGINE_DEATH(p->gfx(), "this->appContext_");
  // Building a pool on a null context is accepted; the failure comes when gfx() is asked for.
  RenderPassPool pool(nullptr, 1);
  EXPECT_ENGINE_DEATH(pool.gfx(), "this->appContext_");
}

namespace {

// Packed vertex colours through the whole graphics path: mesh builder, mesh
// resource, pipeline with the packed layout, points drawn into a pooled pass
// and read back. Signed formats are mapped from [-1, 1] to [0, 1].
struct PackedCase {
  VertexFormat::Code format;
  // Selects the shader that maps [-1, 1] to [0, 1]; the expected value goes through the same
  // mapping.
  bool isSigned;
  int components;
};

// Predicts what is left of a value after packing and reading back: clamp, scale, round, divide.
// For UByte4N, 0.5 * 255 = 127.5 rounds to 128 and comes back as about 0.502. The component index
// matters for Int10_2N, whose fourth component has two bits: 0.66 * 3 = 1.98 rounds to 2 and gives
// 0.667.
float decodeNormalized(VertexFormat::Code f, float v, int c) {
  auto clampf = [](float x, float lo, float hi) { return std::fmin(std::fmax(x, lo), hi); };
  switch (f) {
    case VertexFormat::Byte4N:
      return std::fmax(std::round(clampf(v, -1, 1) * 127) / 127.0f, -1.0f);
    case VertexFormat::UByte4N:
      return std::round(clampf(v, 0, 1) * 255) / 255.0f;
    case VertexFormat::Short2N:
    case VertexFormat::Short4N:
      return std::fmax(std::round(clampf(v, -1, 1) * 32767) / 32767.0f, -1.0f);
    case VertexFormat::Int10_2N:
      return c < 3 ? std::round(clampf(v, 0, 1) * 1023) / 1023.0f : std::round(clampf(v, 0, 1) * 3) / 3.0f;
    default:
      return v;
  }
}

}  // namespace

TEST_F(SceneGlTest, PackedVertexColoursThroughTheGraphicsModule) {
  const PackedCase cases[] = {{VertexFormat::UByte4N, false, 4}, {VertexFormat::Byte4N, true, 4},
                              {VertexFormat::Short2N, true, 2},  {VertexFormat::Short4N, true, 4},
                              {VertexFormat::Int10_2N, false, 4}, {VertexFormat::Float4, false, 4}};
  const float values[][4] = {{0.5f, 0.25f, 1.0f, 0.0f},  {-0.5f, 0.75f, 0.1f, 1.0f}, {2.0f, -2.0f, 0.6f, 0.3f},
                             {0.2f, 0.9f, -0.4f, 0.66f}, {1.0f, 0.0f, 0.5f, 0.5f},   {0.33f, 0.01f, 0.99f, 0.8f}};
  constexpr int n = 6;
  ASSERT_TRUE(app->run([&] {
    RenderPassPool pool(ctx(), 1);
    // One pixel per vertex, in a single row. The target is shared by all formats and cleared at
    // the start of each pass.
    const PooledPass target = pool.Obtain(n, 1, false, false, TextureWrapMode::ClampToEdge);
    for (const PackedCase& c : cases) {
      const VertexLayout layout({{VertexAttr::Position, VertexFormat::Float2}, {VertexAttr::Color0, c.format}});
      MeshBuilder mb;
      mb.NumVertices = n;
      mb.Layout = layout;
      mb.PrimitiveGroups.Add(PrimitiveGroup(0, n));
      mb.Begin();
      for (int i = 0; i < n; i++) {
        // Puts each point on the centre of its own pixel. With n = 6, vertex 0 lies at -0.833 and
        // vertex 5 at 0.833, so pixel i shows the colour of vertex i.
        mb.Vertex(i, VertexAttr::Position, -1.0f + (2.0f * i + 1.0f) / n, 0.0f);
        if (c.components == 2) {
          mb.Vertex(i, VertexAttr::Color0, values[i][0], values[i][1]);
        } else {
          mb.Vertex(i, VertexAttr::Color0, values[i][0], values[i][1], values[i][2], values[i][3]);
        }
      }
      // Everything created up to the matching pop gets one label, so mesh, shader and pipeline can
      // be destroyed together at the end of the round.
      gfx()->PushResourceLabel();
      const Id mesh = gfx()->CreateResource(mb.Build());
      ShaderSetup ss;
      // The target cannot store negative colours, so signed formats are shifted in the shader: -1
      // becomes 0, 0 becomes 0.5.
      const std::string fs = std::string("#version 330\nin vec4 color;\nout vec4 fragColor;\nvoid main() { ") +
                             (c.isSigned ? "fragColor = color * 0.5 + 0.5;" : "fragColor = color;") + " }\n";
      ss.SetProgramFromSources(ShaderLang::GLSL330,
                               "#version 330\nin vec4 position;\nin vec4 color0;\nout vec4 color;\n"
                               "void main() { gl_Position = vec4(position.xy, 0.0, 1.0); color = color0; }\n",
                               fs.c_str());
      ss.SetInputLayout(layout);
      const Id shader = gfx()->CreateResource(ss);
      PipelineSetup ps = PipelineSetup::FromLayoutAndShader(layout, shader);
      ps.PrimType = PrimitiveType::Points;
      const Id pipeline = gfx()->CreateResource(ps);
      const ResourceLabel label = gfx()->PopResourceLabel();
      // alive() commits a frame, so this check has to stand before BeginPass().
      ASSERT_TRUE(alive(mesh) && alive(pipeline)) << VertexFormat::ToString(c.format);

      gfx()->BeginPass(target.pass, PassAction::Clear(PassColor()));
      DrawState ds;
      ds.Pipeline = pipeline;
      ds.Mesh[0] = mesh;
      gfx()->ApplyDrawState(ds);
      gfx()->Draw(0);
      gfx()->EndPass();
      // Filled with a non-zero value, so a read that wrote nothing would not look like black
      // pixels.
      std::vector<uint8> px(n * 4, 0xCD);
      gfx()->ReadPixels(0, 0, n, 1, PixelFormat::RGBA8, px.data(), target.pass);
      for (int i = 0; i < n; i++) {
        for (int k = 0; k < 4; k++) {
          // Channels the format lacks arrive in the shader as 0, 0, 0, 1. For Short2N that makes
          // blue 0 and alpha 1, which the signed mapping turns into 0.5 and 1.
          float want = k < c.components ? decodeNormalized(c.format, values[i][k], k) : (k == 3 ? 1.0f : 0.0f);
          if (c.isSigned) want = want * 0.5f + 0.5f;
          want = std::fmin(std::fmax(want, 0.0f), 1.0f);  // an 8-bit target keeps [0, 1]
          // Allows one step of the 8-bit target plus a little float error.
          EXPECT_NEAR(px[i * 4 + k] / 255.0f, want, 1.0f / 255.0f + 1e-4f)
              << VertexFormat::ToString(c.format) << " vertex " << i << " channel " << k;
        }
      }
      gfx()->DestroyResources(label);
      gfx()->CommitFrame(false);
    }
    pool.Recycle(target);
  }));
}

// Last in the suite: it discards and sets up the graphics module again.
TEST_F(SceneGlTest, DestroyedAfterGfxDiscardedWarns) {
  ASSERT_TRUE(app->run([&] {
    auto p = std::make_shared<Probe>("late", &journal);
    ASSERT_EQ(p->Init(ctx()), 0);
    gfx()->Discard();
    // Discards whatever Discard() logged, so the single line expected below comes from the
    // destructor.
    LineRecorder::Get().Clear();
    p.reset();
    const auto lines = LineRecorder::Get().Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("2:RenderObject destruct after gfx discarded! (RenderObject: 0x", 0), 0u);
    EXPECT_NE(lines[0].find(", name: late)\n"), std::string::npos);
    // The module is shared by the suite and SetUp() requires it to be valid, so it is restored for
    // any test that runs afterwards.
    gfx()->Setup(GfxSetup::WindowSetup(64, 48, "scene"));
    EXPECT_TRUE(gfx()->IsValid());
  }));
}
