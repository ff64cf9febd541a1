/*
 * Builds the set-ups of a fixed table of shader programs and creates them all as graphics
 * resources. MakeCache evaluates the whole table first, then does the creation between a push and
 * a pop of a resource label. The popped label is the one handle Release needs to destroy the
 * programs. appContext has to be set before MakeCache runs.
 */
#include "RenderModel/ShaderCacher.h"

#include "ColorConvert/Programs/ConverterPrograms.h"
#include "Core/AppContext.h"
#include "Filters/FilterObject/FilterPrograms.h"
#include "Gfx/Gfx.h"
#include "RenderObject/Programs/RenderPrograms.h"
#include "llog/llog.h"

namespace orxrender {

namespace {

// The families' variants for RGB, planar YUV and NV12 frames.
#define ORXRENDER_CACHED_FAMILY(name) name::Setup, name##_YUV::Setup, name##_NV12::Setup

using SetupFunction = Oryol::ShaderSetup (*)();

// Each family entry expands to three functions: NormalProgram gives NormalProgram::Setup,
// NormalProgram_YUV::Setup and NormalProgram_NV12::Setup. The table holds function pointers, so no
// set-up is built until ProgramSetups calls them.
const SetupFunction kCachedPrograms[] = {
    NV12ToRGBProgram::Setup,
    YUV420PToRGBProgram::Setup,
    ORXRENDER_CACHED_FAMILY(NormalProgram),
    Remap::Setup,
    ORXRENDER_CACHED_FAMILY(DynamicVertexDoubleFisheyeRenderProgram),
    ORXRENDER_CACHED_FAMILY(DynamicVertexDoubleFisheye2TexturesRenderProgram),
    ORXRENDER_CACHED_FAMILY(DynamicVertexSingleFisheyeRenderProgram),
    ORXRENDER_CACHED_FAMILY(DynamicStitchDoubleFisheyeRenderProgram),
    ORXRENDER_CACHED_FAMILY(DynamicStitchDoubleFisheye2TextureRenderProgram),
    ORXRENDER_CACHED_FAMILY(DynamicStitchDoubleFisheyeStitchProgram),
    ORXRENDER_CACHED_FAMILY(DynamicStitchDoubleFisheye2TextureStitchProgram),
    ScaleDown::Setup,
    BeautifyLevel1Program::Setup,
    BeautifyLevel2Program::Setup,
    BeautifyLevel3Program::Setup,
    BeautifyLevel4Program::Setup,
    BeautifyLevel5Program::Setup,
    LutProgram::Setup,
    AlphaBlendProgram::Setup,
    AlphaMaskBlendProgram::Setup,
    WatermarkProgram::Setup,
    LottieProgram::Setup,
};

#undef ORXRENDER_CACHED_FAMILY

}  // namespace

std::vector<Oryol::ShaderSetup> ShaderCacher::ProgramSetups() {
  std::vector<Oryol::ShaderSetup> setups;
  for (SetupFunction setup : kCachedPrograms) setups.push_back(setup());
  return setups;
}

Oryol::Gfx* ShaderCacher::gfx() const {
  CHECK(this->appContext != nullptr) << "this->appContext";
  return appContext->gfx();
}

void ShaderCacher::MakeCache() {
  cor::PerformanceTrackingObj timer("make shader cache");
  const std::vector<Oryol::ShaderSetup> setups = ProgramSetups();
  Oryol::Gfx* g = gfx();
  // Resources created between this push and the pop below belong to the new label, so creation
  // must stay inside the pair.
  g->PushResourceLabel();
  for (const Oryol::ShaderSetup& setup : setups) g->CreateResource(setup);
  resourceLabel_ = g->PopResourceLabel();
}

void ShaderCacher::Release() {
  // The label test comes before gfx(), so a release without a cache passes even when appContext is
  // null. Resetting the label makes a repeated call do nothing.
  if (resourceLabel_ != Oryol::ResourceLabels::Invalid) gfx()->DestroyResources(resourceLabel_);
  resourceLabel_ = Oryol::ResourceLabels::Invalid;
}

}  // namespace orxrender
