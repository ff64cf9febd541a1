// Runs one GPU filter offscreen on a picture:
//
//   cor_filter IN.png OUT.png --filter NAME [--assets DIR] [--lut FILE.cube]
//              [--intensity X]
//
// NAME is a registered filter name ("SutroFilter", "LutFilter", ...);
// --assets sets the folder of the looks' images, --lut gives the table
// filter its table, --intensity its intensity. Exit status 0 on success, 1
// on a failure (with a message), 2 on bad arguments, 3 where no display
// opens (asked before Qt starts). A filter that lacks what
// its effect needs (an image of the asset folder, a second picture) is a
// failure that names the filter and what it lacks, and writes no picture.
// The filters of the image-algorithm handles (Huelift, underwater, cartoon)
// take the picture in a render pass, as the player hands them frames; a
// frame their module did not process (a size it refuses, a module that did
// not open) is a failure of the same kind.
#include <QGuiApplication>

#include <charconv>
#include <cstdio>
#include <string>
#include <vector>

#include <stb/stb_image_write.h>

#include "CubeFile.h"
#include "common/tool_display.h"
#include "llog/program_help.h"
#include "Core/Log.h"
#include "Core/private/qt/qtPlatform.h"
#include "Engine/Offscreen/OffscreenEnv.h"
#include "Engine/Render/RenderPassPool.h"
#include "Filters/ColorAdjustment/HandleFilterSupport.h"
#include "Filters/ColorAdjustment/LutFilter.h"
#include "Filters/FilterObject/LookFilters.h"
#include "Filters/FilterObject/FilterObjectFactory.h"

namespace {

constexpr const char* kUsage =
    "usage: cor_filter IN.png OUT.png --filter NAME [--assets DIR] [--lut FILE.cube] [--intensity X]";

int usage() {
  std::fprintf(stderr, "%s\n", kUsage);
  return 2;
}

struct Options {
  std::string in, out, filter, assets, lut;
  bool hasIntensity = false;
  float intensity = 1.0f;
};

bool parse(int argc, char** argv, Options& o) {
  std::vector<std::string> positional;
  for (int i = 1; i < argc; i++) {
    const std::string a = argv[i];
    auto value = [&](std::string& into) {
      if (i + 1 >= argc) return false;
      into = argv[++i];
      return true;
    };
    if (a == "--filter") {
      if (!value(o.filter)) return false;
    } else if (a == "--assets") {
      if (!value(o.assets)) return false;
    } else if (a == "--lut") {
      if (!value(o.lut)) return false;
    } else if (a == "--intensity") {
      std::string text;
      if (!value(text)) return false;
      const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), o.intensity);
      if (ec != std::errc() || ptr != text.data() + text.size()) return false;
      o.hasIntensity = true;
    } else if (!a.empty() && a[0] == '-') {
      return false;
    } else {
      positional.push_back(a);
    }
  }
  if (positional.size() != 2 || o.filter.empty()) return false;
  o.in = positional[0];
  o.out = positional[1];
  return true;
}

int fail(const std::string& message) {
  std::fprintf(stderr, "cor_filter: %s\n", message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (llog::AsksForHelp(argc, argv))
    return llog::PrintHelp(kUsage,
                           {{"--filter NAME", "a registered filter name or short name (\"SutroFilter\", \"LutFilter\", ...)"},
                            {"--assets DIR", "the folder of the looks' images"},
                            {"--lut FILE.cube", "the table of the LutFilter"},
                            {"--intensity X", "the LutFilter's intensity"}},
                           {{0, "OUT.png was written"},
                            {1, "a missing or unreadable input, or another failure, with a message"},
                            {2, "bad arguments"},
                            {3, "no display could be opened"}});
  Options o;
  if (!parse(argc, argv, o)) return usage();
  if (!cor_tools::DisplayOpens("cor_filter", argc, argv)) return cor_tools::kNoDisplayStatus;
  // The engine's start-up lines would reach standard output before a
  // refusal; its warnings and errors still show.
  Oryol::Log::SetLogLevel(Oryol::Log::Level::Warn);
  Oryol::PlatformSetupStage0();
  QGuiApplication app(argc, argv);
  Oryol::PlatformSetupStage1(&app);

  if (!o.assets.empty()) orxrender::SetFilterAssetFolder(o.assets);
  auto filter = orxrender::FilterObjectFactory::CreateByName(o.filter);
  if (!filter) return fail("no filter named " + o.filter);
  auto* lut = dynamic_cast<orxrender::LutFilter*>(filter.get());
  if (!o.lut.empty()) {
    if (!lut) return fail("--lut needs the LutFilter");
    cor_filter::CubeTable table;
    std::string error;
    if (!cor_filter::ReadCubeFile(o.lut, table, error)) return fail(o.lut + ": " + error);
    if (!lut->SetLutData({table.size, table.size, table.size}, std::move(table.rgb))) return fail("table refused");
  }
  if (o.hasIntensity) {
    if (!lut) return fail("--intensity needs the LutFilter");
    lut->SetIntensity(o.intensity);
  }

  Oryol::OffscreenEnv env;
  if (!env.IsValid()) return fail("no offscreen OpenGL context");
  Oryol::AppContext* ctx = env.GetAppContext();
  Oryol::Gfx* gfx = ctx->gfx();

  const Oryol::Id input = orxrender::LoadFilterImageTexture(ctx, o.in);
  if (!input.IsValid()) return fail("cannot read " + o.in);
  const Oryol::TextureSetup made = gfx->QueryTextureSetup(input);
  const int w = made.Width, h = made.Height;

  int result = 0;
  {
    Oryol::RenderPassPool pool(ctx, 4);
    std::vector<Oryol::PooledPass> passes;
    for (int i = 0; i < std::max(1, filter->GetRenderTargetCount()); i++) {
      passes.push_back(pool.Obtain(w, h, true, false, Oryol::TextureWrapMode::ClampToEdge));
    }
    std::vector<Oryol::PooledPass*> targets;
    for (Oryol::PooledPass& p : passes) targets.push_back(&p);
    filter->SetAppContext(ctx);
    // A filter without what its effect needs would only give back its input
    // or black: refused, and nothing is written.
    if (const std::string missing = filter->WhatIsMissing(); !missing.empty()) {
      result = fail(o.filter + " cannot run: it needs " + missing);
    } else {
      const orxrender::FilterRect rect{0.0f, 0.0f, float(w), float(h)};
      Oryol::PooledPass framePass;
      const bool inPass = orxrender::TakesFramePass(*filter);
      if (inPass) {
        // The frame as the scene renderer hands it over: drawn into a pass.
        framePass = pool.Obtain(w, h, true, false, Oryol::TextureWrapMode::ClampToEdge);
        orxrender::OriginFilter copy;
        copy.SetAppContext(ctx);
        copy.SetInputTexture(input);
        copy.Render(rect, {&framePass});
        filter->UpdateTextures({framePass.texture}, {&framePass});
      } else {
        filter->UpdateTextures({input}, {});
      }
      filter->Render(rect, targets);
      std::vector<unsigned char> pixels(size_t(w) * h * 4);
      gfx->ReadPixels(0, 0, w, h, Oryol::PixelFormat::RGBA8, pixels.data(), passes.back().pass);
      if (const std::string missing = filter->WhatIsMissing(); !missing.empty()) {
        result = fail(o.filter + " did not process the picture: it needs " + missing);
      } else if (!stbi_write_png(o.out.c_str(), w, h, 4, pixels.data(), w * 4)) {
        result = fail("cannot write " + o.out);
      }
      if (inPass) pool.Recycle(framePass);
    }
    filter.reset();
    for (const Oryol::PooledPass& p : passes) pool.Recycle(p);
  }
  return result;
}
