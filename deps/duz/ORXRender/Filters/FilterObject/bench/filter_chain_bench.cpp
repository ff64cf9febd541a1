// Two filter chains at 5760 x 2880 on the GL driver (llvmpipe here), each
// against the same passes drawn as bare GL draws in the same run:
//   export chain: SharpnessFilter (5/18) -> MotionBlurProFilter ->
//                 RoundedRectangleFilter (0, 0) -> WatermarkFilter;
//   colour chain: LutFilter (33^3) -> SharpnessFilter.
// Input resident, glFinish per frame, steady state after a warm-up, filter
// and bare frames alternating, N driver threads (LP_NUM_THREADS as given,
// else 15). Prints frames per second, N,
// the ratio to the bare passes (goal >= 0.9) and to the 30 fps budget.
#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "Core/private/qt/qtPlatform.h"
#include "Engine/Offscreen/OffscreenEnv.h"
#include "Engine/Render/RenderPassPool.h"
#include "Filters/ColorAdjustment/LutFilter.h"
#include "Filters/FilterObject/FilterPrograms.h"
#include "Filters/FilterObject/MotionBlurFilters.h"
#include "Filters/FilterObject/ShapeFilters.h"
#include "Filters/FilterObject/SharpenFilters.h"
#include "Filters/FilterObject/WatermarkFilter.h"
#include "Gfx/GLFunctions.h"
#include "gl_draw_kit.h"

namespace {

using namespace Oryol;
using namespace orxrender;
using orxrender_test::BlockData;
using orxrender_test::DrawSpec;
using Clock = std::chrono::steady_clock;

constexpr int kW = 5760;
constexpr int kH = 2880;
constexpr int kWarmUp = 3;

// BenchDriverThreads supplies the N that the counters and the summary print.
int threads() { return orxrender_test::BenchDriverThreads(); }
// Calls threads() during static initialisation, before any benchmark runs and so before bench()
// creates the GL context. The variable itself is not read again; the early call is what counts.
const int kThreadsAtStart = threads();

// Keyed by chain name plus ", filters" or ", bare passes"; timeChain writes it and BM_Summary
// reads it with the same strings, so a changed key must be changed in both.
std::map<std::string, double>& rates() { return orxrender_test::BenchRates(); }

std::vector<uint8_t> pngOf(const cv::Mat& rgba) {
  cv::Mat bgra;
  // imencode takes its channels in BGRA order, so red and blue are swapped first; without this the
  // decoded image would have them exchanged.
  cv::cvtColor(rgba, bgra, cv::COLOR_RGBA2BGRA);
  std::vector<uint8_t> png;
  cv::imencode(".png", bgra, png);
  return png;
}

// One bare pass: a program's grid draw with its textures and blocks.
struct BarePass {
  DrawSpec spec;
  Id mesh, pipeline;
  PooledPass* target = nullptr;
  // When set, bare() copies the finished target into history, which the motion-blur pass samples
  // in the next frame.
  bool blitToHistory = false;
};

// Members are destroyed in reverse order, so the filters go first, then the pool, the GL
// environment and the application. Keep that order, or things made with the context would outlive
// it.
struct Bench {
  // QGuiApplication keeps a reference to argc and uses argv for its whole life, so both are
  // members declared ahead of app.
  int argc = 1;
  char name[32] = "orxrender_filter_chain_bench";
  char* argv[2] = {name, nullptr};
  std::unique_ptr<QGuiApplication> app;
  std::unique_ptr<OffscreenEnv> env;
  AppContext* ctx = nullptr;
  Gfx* gfx = nullptr;
  std::unique_ptr<RenderPassPool> pool;
  PooledPass a, b, history;
  Id input, lut, watermark;
  // Not empty when the constructor stopped early; ctx, gfx, pool and table are then still null, so
  // it has to be checked before a chain runs.
  std::string error;
  // The filters.
  SharpnessFilter sharpness, colourSharpness;
  MotionBlurProFilter blur;
  RoundedRectangleFilter rounded{0.0f};
  WatermarkFilter mark;
  std::unique_ptr<LutFilter> table;
  // The bare passes.
  std::vector<BarePass> exportBare, colourBare;

  Bench() {
    PlatformSetupStage0();
    app = std::make_unique<QGuiApplication>(argc, argv);
    PlatformSetupStage1(app.get());
    env = std::make_unique<OffscreenEnv>();
    if (!env->IsValid()) {
      error = "no GL context";
      return;
    }
    ctx = env->GetAppContext();
    gfx = ctx->gfx();
    pool = std::make_unique<RenderPassPool>(ctx, 8);
    // The chains alternate between a and b: each pass samples the one that the pass before it
    // wrote, so no pass reads its own target.
    a = pool->Obtain(kW, kH, true, false, TextureWrapMode::ClampToEdge);
    b = pool->Obtain(kW, kH, true, false, TextureWrapMode::ClampToEdge);
    history = pool->Obtain(kW, kH, false, false, TextureWrapMode::ClampToEdge);
    cv::Mat frame(kH, kW, CV_8UC4);
    // The upper bound of randu is exclusive, so the noise covers 0 to 255.
    cv::randu(frame, 0, 256);
    input = orxrender_test::CreateImageTexture(gfx, frame);
    cv::Mat logo(64, 256, CV_8UC4, cv::Scalar(255, 255, 255, 128));
    const auto logoAsset = std::make_shared<ImageAsset>(pngOf(logo));
    // The 256 x 64 logo is stretched four times in both directions to fill this rectangle.
    const FilterRect placement{100, 100, 1024, 256};
    // Red varies fastest, then green, then blue, in steps of 255 / 32 cut to whole levels: index
    // 16 gives 127. Blue runs backwards, 255 at z = 0 and 0 at z = 32, so the table is not an
    // identity.
    std::vector<uint8_t> cube;
    for (int z = 0; z < 33; z++)
      for (int y = 0; y < 33; y++)
        for (int x = 0; x < 33; x++) cube.insert(cube.end(), {uint8_t(x * 255 / 32), uint8_t(y * 255 / 32),
                                                               uint8_t(255 - z * 255 / 32)});
    // The cube is moved into the LutFilter below, while the bare pass still needs the same bytes
    // for its own texture.
    const std::vector<uint8_t> cubeCopy = cube;

    // Filters.
    sharpness.SetSharpness(5.0f / 18.0f);
    colourSharpness.SetSharpness(5.0f / 18.0f);
    mark.SetWatermarkImage(logoAsset, placement);
    table = std::make_unique<LutFilter>(LutSize{33, 33, 33}, std::move(cube), 0);
    // The list's type is spelled out because the pointers have different derived types, from which
    // no common type could be deduced.
    for (FilterObject* f : std::initializer_list<FilterObject*>{&sharpness, &colourSharpness, &blur, &rounded, &mark,
                                                                table.get()}) {
      f->SetAppContext(ctx);
    }

    // Bare passes: the same programs, textures and blocks.
    const float s = 0.2f * 5.0f / 18.0f;
    TextureSetup lutSetup = TextureSetup::FromPixelData3D(33, 33, 33, 1, PixelFormat::RGB8);
    lutSetup.Sampler.MinFilter = lutSetup.Sampler.MagFilter = TextureFilterMode::Linear;
    lutSetup.Sampler.WrapU = lutSetup.Sampler.WrapV = lutSetup.Sampler.WrapW = TextureWrapMode::ClampToEdge;
    lutSetup.ImageData.NumFaces = 1;
    lutSetup.ImageData.NumMipMaps = 1;
    lutSetup.ImageData.Sizes[0][0] = int(cubeCopy.size());
    lut = gfx->CreateResource(lutSetup, cubeCopy.data(), int(cubeCopy.size()));
    watermark = orxrender_test::CreateImageTexture(gfx, logo);
    // The strength is 0.2 * 5 / 18, about 0.056, from the same 5 / 18 that the filters are given;
    // the size of one texel follows, 1 / 5760 by 1 / 2880.
    const float sharpBlock[4] = {s, 1.0f / kW, 1.0f / kH, 0};
    // Builds one bare pass. The spec must be filled before CreateGrid and CreatePipeline, since
    // both read it.
    auto pass = [&](const ShaderSetup& setup, std::vector<Id> textures, std::vector<BlockData> blocks,
                    PooledPass* target) {
      BarePass p;
      p.spec.shader = gfx->CreateResource(setup);
      p.spec.layout = setup.InputLayout();
      p.spec.fsTextures = std::move(textures);
      p.spec.blocks = std::move(blocks);
      p.mesh = orxrender_test::CreateGrid(gfx, p.spec);
      p.pipeline = orxrender_test::CreatePipeline(gfx, p.spec);
      p.target = target;
      return p;
    };
    const auto fs = [](std::vector<float> v) { return BlockData{ShaderStage::FragmentShader, 0, std::move(v)}; };
    // Two pointers in braces choose the vector's range constructor, so the block receives the four
    // floats of sharpBlock.
    exportBare.push_back(pass(SharpnessProgram::Setup(), {input}, {fs({sharpBlock, sharpBlock + 4})}, &a));
    exportBare.push_back(pass(MotionBlurProProgram::Setup(), {a.texture, history.texture}, {fs({0.5f, 0, 0, 0})}, &b));
    // back() is the motion-blur pass only until the next push_back, so the flag is set here.
    exportBare.back().blitToHistory = true;
    exportBare.push_back(pass(RoundedRectangleProgram::Setup(), {b.texture}, {fs({0, 0, float(kW), float(kH)})}, &a));
    // Fractions of the frame with y counted from the bottom: top = 356 / 2880 = 0.124, bottom =
    // 100 / 2880 = 0.035, left = 100 / 5760 = 0.017, right = 1124 / 5760 = 0.195.
    const float top = (placement.y + placement.height) / kH, bottom = placement.y / kH, left = placement.x / kW,
                right = (placement.x + placement.width) / kW;
    exportBare.push_back(
        pass(WatermarkProgram::Setup(), {a.texture, watermark}, {fs({top, bottom, left, right, 0, 0, 0, 0})}, &b));
    colourBare.push_back(pass(LutProgram::Setup(), {input, lut}, {fs({1, 0, 0, 0})}, &a));
    colourBare.push_back(pass(SharpnessProgram::Setup(), {a.texture}, {fs({sharpBlock, sharpBlock + 4})}, &b));
  }

  const FilterRect rect{0, 0, float(kW), float(kH)};

  // The picture goes input, a, b, a, b. The rounded pass may overwrite a because the blur has
  // already consumed it.
  void exportChain() {
    sharpness.UpdateTextures({input}, {});
    sharpness.Render(rect, {&a});
    blur.UpdateTextures({a.texture}, {});
    blur.Render(rect, {&b});
    rounded.UpdateTextures({b.texture}, {});
    rounded.Render(rect, {&a});
    mark.UpdateTextures({a.texture}, {});
    mark.Render(rect, {&b});
  }
  void colourChain() {
    table->UpdateTextures({input}, {});
    table->Render(rect, {&a});
    colourSharpness.UpdateTextures({a.texture}, {});
    colourSharpness.Render(rect, {&b});
  }
  void bare(std::vector<BarePass>& passes) {
    for (BarePass& p : passes) {
      orxrender_test::Target t{p.target->texture, p.target->pass, kW, kH};
      gfx->BeginPass(p.target->pass);
      orxrender_test::DrawGrid(gfx, t, p.spec, p.mesh, p.pipeline);
      gfx->EndPass();
      // The copy follows EndPass, when the target is complete; the next frame then blends with
      // this one.
      if (p.blitToHistory) gfx->BlitPass(0, 0, kW, kH, 0, 0, kW, kH, p.target->pass, history.pass);
    }
  }
};

Bench& bench() {
  // Built on the first call, which timeChain makes before its loop, so the costly set-up is shared
  // by both chains and not timed.
  static Bench b;
  return b;
}

// Filter frames and bare frames alternate, so that both meet the same load
// of a shared machine; each is timed alone (glFinish included).
template <class F, class G>
void timeChain(benchmark::State& state, const std::string& chain, F&& filters, G&& bare) {
  Bench& b = bench();
  if (!b.error.empty()) {
    state.SkipWithError(b.error.c_str());
    return;
  }
  auto once = [&b](auto& frame) {
    const auto t0 = Clock::now();
    frame(b);
    ::glFinish();
    // glFinish has returned by now, so the time includes the drawing itself and not just the
    // submission of commands. CommitFrame comes after the clock is read and is left out.
    const double s = std::chrono::duration<double>(Clock::now() - t0).count();
    b.gfx->CommitFrame(false);
    return s;
  };
  // The library may call the function several times while it looks for an iteration count; each
  // call warms up again.
  for (int i = 0; i < kWarmUp; i++) {
    once(filters);
    once(bare);
  }
  double filterTotal = 0, bareTotal = 0;
  int64_t frames = 0;
  for (auto _ : state) {
    const double f = once(filters);
    bareTotal += once(bare);
    filterTotal += f;
    // Only the filter frame is reported, so the minimum time counts filter seconds and the bare
    // frames come on top.
    state.SetIterationTime(f);
    frames++;
  }
  // Assigned, not added: a later call for the same chain replaces the earlier rates.
  rates()[chain + ", filters"] = frames / filterTotal;
  rates()[chain + ", bare passes"] = frames / bareTotal;
  state.counters["fps"] = frames / filterTotal;
  state.counters["bare_fps"] = frames / bareTotal;
  state.counters["N"] = threads();
}

void BM_ExportChain(benchmark::State& state) {
  timeChain(state, "export chain", [](Bench& b) { b.exportChain(); }, [](Bench& b) { b.bare(b.exportBare); });
}
void BM_ColourChain(benchmark::State& state) {
  timeChain(state, "colour chain", [](Bench& b) { b.colourChain(); }, [](Bench& b) { b.bare(b.colourBare); });
}

void BM_Summary(benchmark::State& state) {
  // The library expects the state loop to be run even though nothing is measured here.
  for (auto _ : state) {
  }
  const auto& r = rates();
  auto rate = [&](const std::string& k) {
    auto it = r.find(k);
    // A chain that was filtered out or skipped has no entry and prints as 0; the ratio below is
    // guarded against dividing by it.
    return it == r.end() ? 0.0 : it->second;
  };
  std::printf("\n%dx%d filter chains, N = %d threads (LP_NUM_THREADS), glFinish per frame\n", kW, kH, threads());
  for (const char* chain : {"export chain", "colour chain"}) {
    const double f = rate(std::string(chain) + ", filters"), bare = rate(std::string(chain) + ", bare passes");
    std::printf("  %-13s filters %7.2f fps, bare passes %7.2f fps, filters / bare = %.3f (goal >= 0.9), "
                "filters / 30 fps budget = %.3f\n",
                chain, f, bare, bare > 0 ? f / bare : 0.0, f / 30.0);
  }
  std::fflush(stdout);
}

// UseManualTime belongs with SetIterationTime in timeChain; without it the bare frames would count
// as well.
BENCHMARK(BM_ExportChain)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(8.0);
BENCHMARK(BM_ColourChain)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(8.0);
// Registered last, because benchmarks run in order of registration and the summary needs the rates
// of both chains.
BENCHMARK(BM_Summary)->Iterations(1);

}  // namespace
