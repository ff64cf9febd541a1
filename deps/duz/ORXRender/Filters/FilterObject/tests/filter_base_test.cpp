// The filter base: resources under one label per context, passes, the
// viewport, texture lists, and the missing-context assertion.
#include <gtest/gtest.h>

#include <QOpenGLContext>

#include <cstdio>
#include <functional>

#include "Core/Logger.h"
#include "Filters/ColorAdjustment/LutFilter.h"
#include "Filters/FilterObject/FilterObjectFactory.h"
#include "Filters/FilterObject/FilterPrograms.h"
#include "Filters/FilterObject/LookFilters.h"
#include "Source/tests/log_lines.h"
#include "filter_test_kit.h"

namespace orxrender_test {
namespace {

using namespace orxrender;

// A copy filter that records what the base hands it.
class ProbeFilter : public OriginFilter {
 public:
  // Records the id before the copy filter stores it, so the order and number of calls stay
  // visible. UpdateTextures hands its texture over through this method, which is how the texture
  // list test sees what got past it.
  void SetInputTexture(const Oryol::Id& texture) override {
    inputs.push_back(texture);
    OriginFilter::SetInputTexture(texture);
  }
  bool DrawsWithoutInput() const override { return withoutInput; }
  // The pass size is read while the pass is still open, so it names the target this draw really
  // goes to. gfx() needs a context, so SetAppContext must come first.
  void Draw(const FilterRect& rect) override {
    const Oryol::DisplayInfo& pass = gfx()->PassInfo();
    drawnInto.emplace_back(pass.FramebufferWidth, pass.FramebufferHeight);
    OriginFilter::Draw(rect);
  }
  // The hook runs before the copy filter builds anything, so it sees the state the previous
  // context left behind. The counter goes up only after a build has finished.
  void InitResources() override {
    if (onInit) onInit();
    OriginFilter::InitResources();
    inits++;
  }
  std::vector<Oryol::Id> inputs;
  bool withoutInput = false;
  int inits = 0;
  std::function<void()> onInit;
  std::vector<std::pair<int, int>> drawnInto;
};

// Writes engine assertions to standard error (for the death test).
class AssertToStderr : public Oryol::Logger {
 public:
  // The death test matches its pattern against this exact line on standard error, so a change to
  // the wording or the field order here has to be made there as well.
  void AssertMsg(const char* cond, const char*, const char* file, int32_t line, const char* func) override {
    std::fprintf(stderr, "assert %s at %s:%d in %s\n", cond, file, int(line), func);
  }
};

// Asks the context that is passed in, because a pipeline made by one Gfx has to be looked up in
// that same one.
bool valid(Oryol::Gfx* g, const Oryol::Id& id) {
  return g->QueryResourceInfo(id).State == Oryol::ResourceState::Valid;
}

using FilterBaseTest = FilterTest;

TEST_F(FilterBaseTest, TheSameContextKeepsTheLabelAnotherMovesTheResources) {
  ProbeFilter filter;
  EXPECT_FALSE(filter.IsInitialized());
  filter.SetAppContext(ctx);
  ASSERT_TRUE(filter.IsInitialized());
  const Oryol::ResourceLabel label = filter.GetResourceLabel();
  const Oryol::Id pipeline = filter.GetDrawState().Pipeline;
  const Oryol::Id mesh = filter.GetDrawState().Mesh[0];
  EXPECT_NE(label, Oryol::ResourceLabels::Invalid);
  EXPECT_TRUE(valid(gfx, pipeline));
  EXPECT_TRUE(valid(gfx, mesh));

  // Setting the same context again must be a no-op: one build so far, and the same label and
  // pipeline as before.
  filter.SetAppContext(ctx);
  EXPECT_EQ(filter.inits, 1);
  EXPECT_EQ(filter.GetResourceLabel(), label);
  EXPECT_EQ(filter.GetDrawState().Pipeline, pipeline);

  // The old label goes (through the old context) before the new build; its
  // GL objects with the old context's next frame.
  QOpenGLContext* first = QOpenGLContext::currentContext();
  // The surface is kept because the second environment takes over as the current GL context, and
  // makeCurrent needs both to come back.
  QSurface* surface = first->surface();
  {
    Oryol::OffscreenEnv second;
    ASSERT_TRUE(second.IsValid());
    QOpenGLContext* secondGl = QOpenGLContext::currentContext();
    Oryol::Gfx* g2 = second.GetAppContext()->gfx();
    bool oldGoneFirst = false;
    // Called at the start of the second build. An invalid label at that moment shows that the old
    // resources were released before new ones were made.
    filter.onInit = [&] { oldGoneFirst = filter.GetResourceLabel() == Oryol::ResourceLabels::Invalid; };
    filter.SetAppContext(second.GetAppContext());
    EXPECT_TRUE(oldGoneFirst);
    // The hook holds a reference to a local of this block, so it is dropped before the move back
    // triggers another build.
    filter.onInit = nullptr;
    EXPECT_EQ(filter.inits, 2);
    EXPECT_EQ(filter.GetAppContext(), second.GetAppContext());
    // Kept apart from the filter, whose draw state will name another pipeline once it moves back.
    const Oryol::Id movedPipeline = filter.GetDrawState().Pipeline;
    EXPECT_TRUE(valid(g2, movedPipeline));
    EXPECT_NE(filter.GetResourceLabel(), Oryol::ResourceLabels::Invalid);
    // GL objects can only be deleted while their own context is current, so the first one is made
    // current before the frame commit that collects them.
    first->makeCurrent(surface);
    gfx->CommitFrame(false);
    EXPECT_FALSE(valid(gfx, pipeline));
    EXPECT_FALSE(valid(gfx, mesh));
    // And back to the fixture's context before the second one goes.
    filter.SetAppContext(ctx);
    EXPECT_TRUE(valid(gfx, filter.GetDrawState().Pipeline));
    // Same order for the second context: make it current, commit, and only then expect its
    // pipeline to be gone.
    secondGl->makeCurrent(secondGl->surface());
    g2->CommitFrame(false);
    EXPECT_FALSE(valid(g2, movedPipeline));
  }
  first->makeCurrent(surface);
}

TEST_F(FilterBaseTest, RenderBeginsTheTargetOrTheDefaultPassOrNone) {
  const cv::Vec4b colour(40, 160, 220, 255);
  const Oryol::Id input = MakeTexture(Constant(32, 16, colour));
  const FilterRect rect{0, 0, 32, 16};
  ProbeFilter filter;
  filter.SetAppContext(ctx);
  filter.SetInputTexture(input);
  const Oryol::DisplayInfo& display = gfx->DisplayInfo();
  // The size expected whenever the first target is missing or null.
  const std::pair<int, int> defaultPass(display.FramebufferWidth, display.FramebufferHeight);
  const Target target = MakeTarget(24, 8);
  Oryol::PooledPass targetPass = PassOf(target);

  struct Case {
    std::vector<Oryol::PooledPass*> targets;
    bool withoutInput;
    int passes;  // begun by Render
    std::pair<int, int> drawnInto;
  };
  // Only the first entry of the list decides. {nullptr, &targetPass} draws into the default pass
  // although a real target follows, and {&targetPass, nullptr} draws into the 24 by 8 target.
  const Case cases[] = {
      {{}, false, 1, defaultPass},
      {{nullptr}, false, 1, defaultPass},
      {{nullptr, &targetPass}, false, 1, defaultPass},
      {{&targetPass}, false, 1, {24, 8}},
      {{&targetPass, nullptr}, false, 1, {24, 8}},
  };
  for (const Case& c : cases) {
    filter.drawnInto.clear();
    filter.withoutInput = c.withoutInput;
    // The pass counter runs on across the cases, so each case compares the difference and not the
    // total.
    const int before = gfx->FrameStats().NumPasses;
    filter.Render(rect, c.targets);
    EXPECT_EQ(gfx->FrameStats().NumPasses - before, c.passes);
    ASSERT_EQ(filter.drawnInto.size(), 1u);
    EXPECT_EQ(filter.drawnInto[0], c.drawnInto);
  }
  // The 32 by 16 viewport is larger than the 24 by 8 target, so it covers every pixel. The input
  // has one colour, so scaling cannot alter the result.
  EXPECT_EQ(MaxLevelDifference(ReadTarget(gfx, target)(cv::Rect(0, 0, 24, 8)), Constant(24, 8, colour)), 0.0);

  // Drawing without input: into the pass the caller began, none of its own;
  // the given target stays untouched.
  const Target open = MakeTarget(32, 16);
  // Both targets are 32 by 16, so the recorded size cannot tell them apart. Their contents do:
  // this one must stay red, the open one must take the input's colour.
  const Target given = MakeTarget(32, 16);
  Oryol::PooledPass givenPass = PassOf(given);
  gfx->BeginPass(given.pass, Oryol::PassAction::Clear(Oryol::PassColor(1, 0, 0, 1)));
  gfx->EndPass();
  filter.withoutInput = true;
  filter.drawnInto.clear();
  gfx->BeginPass(open.pass, Oryol::PassAction::Clear(Oryol::PassColor(0, 0, 0, 0)));
  // Read after the caller's own BeginPass, so an unchanged count means that Render began no pass.
  const int before = gfx->FrameStats().NumPasses;
  filter.Render(rect, {&givenPass});
  EXPECT_EQ(gfx->FrameStats().NumPasses, before);
  gfx->EndPass();
  EXPECT_EQ(filter.drawnInto, (std::vector<std::pair<int, int>>{{32, 16}}));
  EXPECT_EQ(MaxLevelDifference(ReadTarget(gfx, open), Constant(32, 16, colour)), 0.0);
  EXPECT_EQ(MaxLevelDifference(ReadTarget(gfx, given), Constant(32, 16, cv::Vec4b(255, 0, 0, 255))), 0.0);
}

TEST_F(FilterBaseTest, ViewportRoundsHalvesAwayFromZero) {
  struct Case {
    FilterRect rect;
    int x, y, w, h;
  };
  const Case cases[] = {
      {{0.5f, 0.5f, 99.5f, 49.4f}, 1, 1, 100, 49},
      {{-0.5f, -1.5f, 2.49f, 2.5f}, -1, -2, 2, 3},
      {{10.0f, 20.0f, 30.0f, 40.0f}, 10, 20, 30, 40},
  };
  for (const Case& c : cases) {
    int x, y, w, h;
    // Each of the four values is rounded by itself. With x 0.5 and width 99.5 the results are 1
    // and 100, so the right edge lands at 101, although the unrounded edge is 100.
    FilterObject::ViewportOf(c.rect, x, y, w, h);
    EXPECT_EQ(x, c.x);
    EXPECT_EQ(y, c.y);
    EXPECT_EQ(w, c.w);
    EXPECT_EQ(h, c.h);
  }
  // On the GPU: a white input drawn with (0.5, 0.5, 99.5, 49.4) covers
  // columns 1..100 and rows 1..49 of a cleared target.
  const Target target = MakeTarget(128, 64);
  Oryol::PooledPass pass = PassOf(target);
  OriginFilter filter;
  filter.SetAppContext(ctx);
  filter.SetInputTexture(MakeTexture(Constant(8, 8, cv::Vec4b(255, 255, 255, 255))));
  filter.Render({0.5f, 0.5f, 99.5f, 49.4f}, {&pass});
  const cv::Mat out = ReadTarget(gfx, target);
  cv::Mat expected = Constant(128, 64, cv::Vec4b(0, 0, 0, 255));  // the pass clears to opaque black
  // The block is off centre on purpose of the check: 49 rows from row 1 would become rows 14 to 62
  // of 64 if the output were upside down.
  expected(cv::Rect(1, 1, 100, 49)).setTo(cv::Scalar(255, 255, 255, 255));
  EXPECT_EQ(MaxLevelDifference(out, expected, true), 0.0);
}

TEST_F(FilterBaseTest, TextureListsPassOnlyTheirFirstId) {
  // No context is set in this test, so handing over textures must work before any resources exist.
  ProbeFilter filter;
  const Oryol::Id a = MakeTexture(Constant(2, 2, cv::Vec4b(1, 2, 3, 4)));
  const Oryol::Id b = MakeTexture(Constant(2, 2, cv::Vec4b(5, 6, 7, 8)));
  struct Case {
    std::vector<Oryol::Id> list;
    bool withPasses;
    std::vector<Oryol::Id> seen;
  };
  // {a, b} and {b, a} give different results, which shows that the position in the list counts and
  // not the id.
  const Case cases[] = {
      {{}, false, {}}, {{}, true, {}}, {{a, b}, false, {a}}, {{b, a}, true, {b}}, {{a}, true, {a}}};
  for (const Case& c : cases) {
    filter.inputs.clear();
    if (c.withPasses) {
      filter.UpdateTextures(c.list, {});
    } else {
      filter.UpdateTextures(c.list);
    }
    EXPECT_EQ(filter.inputs, c.seen);
  }
  // An empty list leaves the previous input in place.
  filter.UpdateTextures({a});
  filter.UpdateTextures({});
  EXPECT_EQ(filter.GetDrawState().FSTexture[0], a);
}

TEST_F(FilterBaseTest, AFilterWithoutContextTouchesNothingAndCannotDraw) {
  // Valid pipelines are counted around a filter that is built and destroyed without a context.
  // Equal counts mean it neither made nor released one.
  const Oryol::ResourcePoolInfo before = gfx->QueryPoolInfo(Oryol::GfxResourceType::Pipeline);
  { OriginFilter never; }
  const Oryol::ResourcePoolInfo after = gfx->QueryPoolInfo(Oryol::GfxResourceType::Pipeline);
  EXPECT_EQ(before.NumSlotsByState[Oryol::ResourceState::Valid], after.NumSlotsByState[Oryol::ResourceState::Valid]);
  // In this style the child process runs the test binary again instead of carrying on from a bare
  // fork, which suits a process that may already have other threads.
  testing::FLAGS_gtest_death_test_style = "threadsafe";
  // The logger is added inside the statement, so only the child process gets it. Draw asks for
  // gfx(), whose assertion fires; the pattern also pins the member, header and function names.
  EXPECT_DEATH(
      {
        Oryol::Log::AddLogger(Oryol::MakeRef<AssertToStderr>());
        OriginFilter filter;
        filter.Draw({0, 0, 1, 1});
      },
      "assert appContext_ at .*FilterObject\\.h:[0-9]+ in .*orxrender::FilterObject::gfx");
}

// Every filter program compiles and links without a log line, and every
// texture and block it declares is used by its source.
TEST_F(FilterBaseTest, FilterProgramsCompileAndUseWhatTheyDeclare) {
  std::vector<Oryol::ShaderSetup> setups;
#define ORXRENDER_TEST_PROGRAM(NAME) setups.push_back(NAME::Setup());
  // The list macro applies the given macro to each program name, so a program added to the list is
  // tested without a change here.
  ORXRENDER_FILTER_PROGRAMS(ORXRENDER_TEST_PROGRAM)
#undef ORXRENDER_TEST_PROGRAM
  if (LutFilter::FramebufferFetchAvailable()) setups.push_back(LutProgramGL::Setup());
  for (const Oryol::ShaderSetup& setup : setups) {
    const std::string name = setup.Locator.Location().CStr();
    SCOPED_TRACE(name);
    EXPECT_TRUE(CreateProgram(setup).IsValid());
    // The GL linker drops uniforms that the code does not read, so a declared name that is missing
    // from this list is unused.
    const std::vector<ActiveUniform> active = Reflect(setup);
    // GL reports an array under the name of its first element, such as "weights[0]" for "weights",
    // so both spellings count.
    auto used = [&](const std::string& uniform) {
      for (const ActiveUniform& u : active) {
        if (u.name == uniform || u.name == uniform + "[0]") return true;
      }
      return false;
    };
    for (int i = 0; i < setup.NumTextures(); i++) {
      const std::string tex = setup.TexName(i).CStr();
      // The Hefe look binds its gradient image without reading it.
      if (name == "HefeProgram" && tex == "inputGradientTexture") continue;
      EXPECT_TRUE(used(tex)) << tex;
    }
    // The overlay program declares its block without reading it.
    if (name == "OverlayProgram") continue;
    // A block is looked up as a uniform that carries its type name, usually in the array form.
    for (int i = 0; i < setup.NumUniformBlocks(); i++) {
      EXPECT_TRUE(used(setup.UniformBlockType(i).CStr())) << setup.UniformBlockType(i).CStr();
    }
  }
}

// A missing image: the loader's "failed load data", and the look still
// draws (the other slots and the program are there).
TEST_F(FilterBaseTest, AMissingAssetLogsAndTheFilterStillDraws) {
  auto filter = FilterObjectFactory::CreateByName("SutroFilter");
  ASSERT_TRUE(filter);
  // Capturing starts before RunFilter, because the images are loaded when the filter gets its
  // context and not when it is created.
  LogLines log;
  const cv::Mat out = RunFilter(*filter, Constant(16, 16, cv::Vec4b(100, 150, 200, 255)));
  const std::vector<std::string> lines = log.Take();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "E failed load data"), lines.end());
  EXPECT_TRUE(valid(gfx, filter->GetDrawState().Pipeline));
  // Slot 0 holds the input; the look's own images belong in slots 1 to 4 and stay invalid when
  // they cannot be loaded.
  for (int i = 1; i <= 4; i++) EXPECT_FALSE(filter->GetDrawState().FSTexture[i].IsValid()) << i;
  EXPECT_EQ(out.at<cv::Vec4b>(8, 8)[3], 255) << "the program drew (alpha 1)";
}

}  // namespace
}  // namespace orxrender_test
