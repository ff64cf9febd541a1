// The double-lens stitch programs on llvmpipe: a 5760 x 2880 dual-fisheye
// frame into a 5760 x 2880 panorama, beside a bare two-sample pass of that
// size and ffmpeg's v360 (dfisheye to equirectangular, linear) on the same
// frame, all at N threads (LP_NUM_THREADS for llvmpipe, -filter_threads for
// ffmpeg; N from LP_NUM_THREADS, else 15). The draws are timed alone (input
// resident, glFinish) and with upload and read-back; the last benchmark
// prints every rate, N and the ratios.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QOpenGLContext>
#include <QOpenGLFunctions>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include <unistd.h>

#include <opencv2/imgproc.hpp>

#include "Core/AppContext.h"
#include "Core/Core.h"
#include "Core/private/qt/qtPlatform.h"
#include "RenderObject/Programs/RenderPrograms.h"
#include "Source/FisheyeResolve.h"
#include "gl_draw_kit.h"
#include "program_blocks.h"
#include "stitch_blocks.h"
#include "synthcam/synth_camera.h"

namespace {

using namespace Oryol;
using namespace orxrender_test;
using Clock = std::chrono::steady_clock;

// Size of both the input frame and the panorama; each lens fills a 2880 x 2880 half of the frame.
constexpr int kW = 5760;
constexpr int kH = 2880;

int threads() { return orxrender_test::BenchDriverThreads(); }
// Evaluated during static initialisation, ahead of the GL context, which bench() creates on first
// use.
const int kThreadsAtStart = threads();

// Keyed by the benchmark's label. BM_Summary looks the rates up by the same strings, so a renamed
// label must change in both places.
std::map<std::string, double>& rates() { return orxrender_test::BenchRates(); }

// The GL context, the frame, its textures and the programs' draws.
struct Bench {
  // QApplication keeps references to argc and argv, so they are members declared before app and
  // outlive it.
  int argc = 1;
  char name[32] = "orxrender_stitch_bench";
  char* argv[2] = {name, nullptr};
  std::unique_ptr<QApplication> app;
  // Declared after app, so it is destroyed first, while the application still exists.
  std::unique_ptr<AppContext> ctx;
  Gfx* gfx = nullptr;
  cv::Mat frame;  // RGBA
  Target target;
  Id whole, left, right;
  DrawSpec one, two, bare;
  Id oneMesh, onePip, twoMesh, twoPip, bareMesh, barePip;
  // Empty means the setup succeeded; otherwise the benchmarks that need the GL context or the
  // frame skip with this text.
  std::string error;

  Bench() {
    // The two platform stages bracket the QApplication constructor: stage 0 runs before it, and
    // stage 1 needs the finished object.
    PlatformSetupStage0();
    app = std::make_unique<QApplication>(argc, argv);
    PlatformSetupStage1(app.get());
    ctx = std::make_unique<AppContext>();
    ctx->core()->Setup();
    gfx = ctx->gfx();
    gfx->SetAppContext(ctx.get());
    GfxSetup setup = GfxSetup::OffscreenSetup(nullptr);
    gfx->Setup(setup);
    if (!gfx->IsValid()) {
      error = "no GL context";
      return;
    }
    synthcam::Options o;
    o.offset = synthcam::kDefaultOffset5760;
    auto cam = synthcam::SynthCamera::Create(o, error);
    // Relies on Create having filled error, since that string is the only sign of failure the
    // benchmarks check.
    if (!cam) return;
    cv::cvtColor(cam->RenderFrame(0), frame, cv::COLOR_BGR2RGBA);
    const auto model = ZedeVazurozaRer::Func::ResolveFisheyeModel(o.offset);
    if (!model) {
      error = "no fisheye model";
      return;
    }
    const StitchBlocks blocks = doubleStitchBlocks(*model);
    target = CreateTarget(gfx, kW, kH);
    // Stream usage because the upload benchmark rewrites this texture in every iteration; the two
    // halves are never updated.
    whole = CreateImageTexture(gfx, frame, true, Usage::Stream);
    // The clone packs the rows: a view into the frame keeps its stride of 23040 bytes, while half
    // a row is only 11520.
    left = CreateImageTexture(gfx, frame(cv::Rect(0, 0, kW / 2, kH)).clone());
    right = CreateImageTexture(gfx, frame(cv::Rect(kW / 2, 0, kW / 2, kH)).clone());
    // The stitch object's grid: 100 x 50 cells over the target.
    auto stitch = [&](const ShaderSetup& s, Id a, Id b, int texW) {
      DrawSpec spec;
      spec.shader = gfx->CreateResource(s);
      spec.layout = s.InputLayout();
      spec.gridColumns = 100;
      spec.gridRows = 50;
      spec.fsTextures = {a, b};
      // Both programs get the same lens blocks and differ only in textures and texW, the width of
      // one bound texture: 5760 for the whole frame, 2880 for a half. Fragment slot 0 is FSParam
      // and slot 1 TexFormatParam, as in the table row.
      spec.blocks = {{ShaderStage::VertexShader, 0, blocks.vs},
                     {ShaderStage::FragmentShader, 0, blocks.fs},
                     {ShaderStage::FragmentShader, 1, TexFormatBlock(Identity4(), 0, 1, texW, kH)}};
      return spec;
    };
    one = stitch(orxrender::DynamicVertexDoubleFisheyeStitchProgram::Setup(), whole, whole, kW);
    two = stitch(orxrender::DynamicVertexDoubleFisheye2TexturesStitchProgram::Setup(), left, right, kW / 2);
    // The bare pass: two textures, one fetch each, a fixed mix.
    ShaderSetup s(Locator("BareTwoSamplePass"));
    s.SetInputLayout(VertexLayout({{VertexAttr::Position, VertexFormat::Float3},
                                   {VertexAttr::TexCoord0, VertexFormat::Float2}}));
    // The shader fixes position at location 0 and texcoord0 at location 2, so the input layout
    // above has to use the matching attributes.
    s.SetProgramFromSources(ShaderLang::GLSL330,
                            "#version 330\n"
                            "layout(location = 0) in vec3 position;\n"
                            "layout(location = 2) in vec2 texcoord0;\n"
                            "out vec2 uv;\n"
                            "void main() { gl_Position = vec4(position, 1.0); uv = texcoord0; }\n",
                            "#version 330\n"
                            "uniform sampler2D first;\n"
                            "uniform sampler2D second;\n"
                            "in vec2 uv;\n"
                            "out vec4 fragColor;\n"
                            "void main() { fragColor = mix(texture(first, uv), texture(second, uv), 0.5); }\n");
    // Slots 0 and 1 follow the order of bare.fsTextures, left then right.
    s.AddTexture("first", TextureType::Texture2D, ShaderStage::FragmentShader, 0);
    s.AddTexture("second", TextureType::Texture2D, ShaderStage::FragmentShader, 1);
    bare.shader = gfx->CreateResource(s);
    bare.layout = s.InputLayout();
    bare.gridColumns = 100;
    bare.gridRows = 50;
    bare.fsTextures = {left, right};
    // One failed program marks the whole bench as failed, so the draws of the others are skipped
    // too.
    for (DrawSpec* d : {&one, &two, &bare}) {
      if (!d->shader.IsValid()) error = "a program did not compile";
    }
    oneMesh = CreateGrid(gfx, one);
    onePip = CreatePipeline(gfx, one);
    twoMesh = CreateGrid(gfx, two);
    twoPip = CreatePipeline(gfx, two);
    bareMesh = CreateGrid(gfx, bare);
    barePip = CreatePipeline(gfx, bare);
  }

  void draw(const DrawSpec& spec, Id mesh, Id pip) {
    gfx->BeginPass(target.pass, PassAction::Clear(PassColor(0, 0, 0, 1)));
    DrawGrid(gfx, target, spec, mesh, pip);
    gfx->EndPass();
  }
  // GL calls may return before the work is done; without this wait the clock would measure little
  // more than submission.
  void finish() { QOpenGLContext::currentContext()->functions()->glFinish(); }
  void endFrame() {
    ctx->core()->PreRunLoop()->Run();
    gfx->CommitFrame(false);
    ctx->core()->PostRunLoop()->Run();
  }
};

// Built on the first call, so a run filtered down to the summary never opens a GL context.
Bench& bench() {
  static Bench b;
  return b;
}

// Frames per second of the loop, recorded under `name`.
template <class F>
void timed(benchmark::State& state, const std::string& name, F&& body) {
  Bench& b = bench();
  if (!b.error.empty()) {
    state.SkipWithError(b.error.c_str());
    return;
  }
  b.endFrame();
  body();  // warm-up: the first draw compiles the pipeline state
  b.finish();
  double seconds = 0;
  for (auto _ : state) {
    b.endFrame();  // a frame boundary per draw, as the renderer runs it (not timed)
    const auto t0 = Clock::now();
    body();
    b.finish();
    const double s = std::chrono::duration<double>(Clock::now() - t0).count();
    // The benchmarks are registered with UseManualTime, so this value, which leaves out endFrame,
    // is what the library counts.
    state.SetIterationTime(s);
    seconds += s;
  }
  // Total frames over total time, not a mean of rates: 60 draws in 2.0 s give 30 fps.
  const double fps = double(state.iterations()) / seconds;
  // The library may call the function again with more iterations to reach MinTime; each call
  // overwrites the rate, so the last one stays.
  rates()[name] = fps;
  state.counters["fps"] = fps;
  state.counters["N"] = threads();
}

void BM_StitchOneTexture(benchmark::State& state) {
  Bench& b = bench();
  timed(state, "stitch, one texture", [&] { b.draw(b.one, b.oneMesh, b.onePip); });
}
void BM_StitchTwoTextures(benchmark::State& state) {
  Bench& b = bench();
  timed(state, "stitch, two textures", [&] { b.draw(b.two, b.twoMesh, b.twoPip); });
}
void BM_BareTwoSamplePass(benchmark::State& state) {
  Bench& b = bench();
  timed(state, "bare two-sample pass", [&] { b.draw(b.bare, b.bareMesh, b.barePip); });
}
// Upload of the frame, the one-texture stitch and the read-back of the panorama.
void BM_StitchUploadDrawReadBack(benchmark::State& state) {
  Bench& b = bench();
  // Allocated outside the timed body, so the read-back does not pay for the 66,355,200-byte
  // buffer.
  cv::Mat out(kH, kW, CV_8UC4);
  ImageDataLayout layout;
  layout.NumFaces = 1;
  layout.NumMipMaps = 1;
  // Evaluated before timed() checks for a failed setup; an empty frame merely gives 0 here.
  layout.Sizes[0][0] = int(b.frame.total() * 4);
  timed(state, "upload + stitch + read-back", [&] {
    b.gfx->UpdateTexture(b.whole, b.frame.data, layout);
    b.draw(b.one, b.oneMesh, b.onePip);
    b.gfx->ReadPixels(0, 0, kW, kH, PixelFormat::RGBA8, out.data, b.target.pass);
  });
}

// ffmpeg's v360 on the same frame (planar RGB, as v360 takes it), K frames
// of one run, minus a pass-through run: seconds per frame of the filter.
double runFfmpeg(const std::string& raw, const std::string& filter, int frames) {
  // stream_loop counts repeats after the first pass, hence frames - 1: 29 repeats make 30 frames.
  const std::string cmd = "ffmpeg -v error -nostdin -filter_threads " + std::to_string(threads()) +
                          " -f rawvideo -pix_fmt gbrp -s " + std::to_string(kW) + "x" + std::to_string(kH) +
                          " -stream_loop " + std::to_string(frames - 1) + " -i " + raw + " -vf " + filter +
                          " -f null - 2>&1";
  const auto t0 = Clock::now();
  const int rc = std::system(cmd.c_str());
  const double s = std::chrono::duration<double>(Clock::now() - t0).count();
  // The time covers the whole process, start-up and file reading included; -1 marks a failed run.
  return rc == 0 ? s : -1.0;
}

void BM_FfmpegV360(benchmark::State& state) {
  Bench& b = bench();
  if (!b.error.empty()) {
    state.SkipWithError(b.error.c_str());
    return;
  }
  // The process id keeps simultaneous runs from overwriting each other's file.
  const std::string raw = "/tmp/orxrender_stitch_bench_" + std::to_string(getpid()) + ".gbrp";
  {
    std::vector<cv::Mat> rgba;
    cv::split(b.frame, rgba);
    std::ofstream f(raw, std::ios::binary);
    // gbrp stores green, blue, red, which are channels 1, 2 and 0 of the RGBA frame; alpha is
    // dropped. The enclosing block closes the stream, so the file is complete before ffmpeg opens
    // it.
    for (int plane : {1, 2, 0}) f.write(reinterpret_cast<const char*>(rgba[size_t(plane)].data), kW * kH);
  }
  const int frames = 30;
  const std::string v360 = "v360=input=dfisheye:output=e:interp=linear:w=" + std::to_string(kW) + ":h=" +
                           std::to_string(kH);
  double perFrame = 0;
  for (auto _ : state) {
    // Best of three runs each: the machine is shared.
    double filtered = 1e30, passThrough = 1e30;
    for (int i = 0; i < 3; i++) {
      const double a = runFfmpeg(raw, v360, frames), p = runFfmpeg(raw, "null", frames);
      if (a < 0 || p < 0) {
        // This return bypasses the clean-up after the loop, so the raw file is removed here as
        // well.
        state.SkipWithError("ffmpeg failed");
        std::remove(raw.c_str());
        return;
      }
      filtered = std::min(filtered, a);
      passThrough = std::min(passThrough, p);
    }
    // Subtracting the pass-through run leaves the filter's own cost: 4.0 s against 1.0 s over 30
    // frames is 0.1 s per frame, or 10 fps. The floor keeps the rate finite when noise makes the
    // difference zero or negative.
    perFrame = std::max(filtered - passThrough, 1e-9) / frames;
    state.SetIterationTime(perFrame);
  }
  std::remove(raw.c_str());
  rates()["ffmpeg v360"] = 1.0 / perFrame;
  state.counters["fps"] = 1.0 / perFrame;
  state.counters["N"] = threads();
}

void BM_Summary(benchmark::State& state) {
  // Nothing is timed here; the empty loop only satisfies the library, which expects the state to
  // be iterated.
  for (auto _ : state) {
  }
  const auto& r = rates();
  // A benchmark that was skipped or filtered out has no entry and reads as 0, and the ratios below
  // print 0.000 instead of dividing by it.
  auto rate = [&](const char* k) { auto it = r.find(k); return it == r.end() ? 0.0 : it->second; };
  std::printf("\n%dx%d dual fisheye -> %dx%d panorama, N = %d threads (LP_NUM_THREADS, -filter_threads)\n", kW, kH,
              kW, kH, threads());
  for (const auto& [name, fps] : r) std::printf("  %-30s %8.2f fps\n", name.c_str(), fps);
  const double bare = rate("bare two-sample pass"), v360 = rate("ffmpeg v360");
  for (const char* k : {"stitch, one texture", "stitch, two textures"}) {
    std::printf("  %-22s / bare pass = %.3f (goal >= 0.9), / v360 = %.3f (goal >= 0.7)\n", k,
                bare > 0 ? rate(k) / bare : 0.0, v360 > 0 ? rate(k) / v360 : 0.0);
  }
  std::printf("  %-22s / v360 = %.3f\n", "upload + stitch + read-back",
              v360 > 0 ? rate("upload + stitch + read-back") / v360 : 0.0);
  std::fflush(stdout);
}

BENCHMARK(BM_StitchOneTexture)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_StitchTwoTextures)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_BareTwoSamplePass)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_StitchUploadDrawReadBack)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
// One iteration already starts six ffmpeg runs of 30 frames each, so the library must not repeat
// it.
BENCHMARK(BM_FfmpegV360)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
// Registered last because it reads the rates that the benchmarks above leave behind.
BENCHMARK(BM_Summary)->Iterations(1);

}  // namespace
