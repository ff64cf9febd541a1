// The fixed looks: single-pass filters that restyle a frame with colour
// curves, look-up images, vignettes and tone tricks, the plain copy, the
// grey-scale conversion and five levels of skin smoothing. The input goes to
// fragment slot 0; a look's images are loaded from the filter asset folder
// when it receives its context, the n-th into fragment slot n. A missing
// image leaves its slot without a texture ("failed load data") and the look
// still draws; WhatIsMissing then names the files that did not load.
#pragma once

#include <string>
#include <vector>

#include "Filters/FilterObject/FilterObject.h"
#include "Filters/FilterObject/FilterPrograms.h"

// Looks with images: class, name, short name, program, images in slot order.
#define ORXRENDER_IMAGE_LOOKS(X)                                                                          \
  X(F1977Filter, "F1977Filter", "1977", ThreeChannelLookupProgram, "1977map.png")                         \
  X(NashvilleFilter, "NashvilleFilter", "Nashville", ThreeChannelLookupProgram, "nashvilleMap.png")       \
  X(LordKelvinFilter, "LordKelvinFilter", "LordKel", LordKelvinProgram, "kelvinMap.png")                  \
  X(InkwellFilter, "InkwellFilter", "Inkwell", InkwellProgram, "inkwellMap.png")                          \
  X(WaldenFilter, "WaldenFilter", "Walden", LookupVignetteProgram, "waldenMap.png", "vignetteMap.png")    \
  X(XproIIFilter, "XproIIFilter", "XproII", LookupVignetteProgram, "xproMap.png", "vignetteMap.png")      \
  X(LomoFilter, "LomofiFilter", "Lomofi", LookupVignetteProgram, "lomoMap.png", "vignetteMap.png")        \
  X(AmaroFilter, "AmaroFilter", "Amaro", BOLookupProgram, "blackboard1024.png", "overlayMap.png",         \
    "amaroMap.png")                                                                                       \
  X(RiseFilter, "RiseFilter", "Rise", BOLookupProgram, "blackboard1024.png", "overlayMap.png", "riseMap.png") \
  X(HudsonFilter, "HudsonFilter", "Hudson", BOLookupProgram, "hudsonBackground.png", "overlayMap.png",    \
    "hudsonMap.png")                                                                                      \
  X(SierraFilter, "SierraFilter", "Sierra", BOLookupProgram, "sierraVignette.png", "overlayMap.png",      \
    "sierraMap.png")                                                                                      \
  X(ValenciaFilter, "ValenciaFilter", "Valencia", ValenciaProgram, "valenciaMap.png",                     \
    "valenciaGradientMap.png")                                                                            \
  X(HefeFilter, "HefeFilter", "Hefe", HefeProgram, "hefeMap.png", "hefeGradientMap.png", "hefeSoftLight.png", \
    "hefeMetal.png")                                                                                      \
  X(SutroFilter, "SutroFilter", "Sutro", SutroProgram, "vignetteMap.png", "sutroMetal.png", "softLight.png", \
    "sutroCurves.png")                                                                                    \
  X(ToasterFilter, "ToasterFilter", "Toaster", ToasterProgram, "toasterMetal.png", "toasterSoftLight.png", \
    "toasterCurves.png", "toasterOverlayMapWarm.png", "toasterColorShift.png")                            \
  X(BrannanFilter, "BrannanFilter", "Brannan", BrannanProgram, "brannanProcess.png", "brannanBlowout.png", \
    "brannanContrast.png", "brannanLuma.png", "brannanScreen.png")                                        \
  X(EarlybirdFilter, "EarlybirdFilter", "Earlybird", EarlyBirdProgram, "earlyBirdCurves.png",             \
    "earlybirdOverlayMap.png", "vignetteMap.png", "earlybirdBlowout.png", "earlybirdMap.png")

// Looks without images: class, name, short name, program.
#define ORXRENDER_PLAIN_LOOKS(X)                                                    \
  X(GrayScaleFilter, "GrayScaleFilter", "Gray", GrayScaleProgram)                   \
  X(BeautifyLevel1Filter, "BeautifyLevel1Filter", "Beautify1", BeautifyLevel1Program) \
  X(BeautifyLevel2Filter, "BeautifyLevel2Filter", "Beautify2", BeautifyLevel2Program) \
  X(BeautifyLevel3Filter, "BeautifyLevel3Filter", "Beautify3", BeautifyLevel3Program) \
  X(BeautifyLevel4Filter, "BeautifyLevel4Filter", "Beautify4", BeautifyLevel4Program) \
  X(BeautifyLevel5Filter, "BeautifyLevel5Filter", "Beautify5", BeautifyLevel5Program)

namespace orxrender {

#define ORXRENDER_LOOK_COMMON(CLASS, NAME, TAG, PROGRAM)                                  \
 public:                                                                                 \
  std::string GetName() const override { return NAME; }                                  \
  std::string GetTypeTag() const override { return TAG; }                                \
  void SetInputTexture(const Oryol::Id& texture) override { drawState_.FSTexture[0] = texture; } \
  Oryol::ShaderSetup GetShaderSetup() override { return PROGRAM::Setup(); }

#define ORXRENDER_DECLARE_IMAGE_LOOK(CLASS, NAME, TAG, PROGRAM, ...) \
  class CLASS : public FilterObject {                                \
    ORXRENDER_LOOK_COMMON(CLASS, NAME, TAG, PROGRAM)                 \
    /* The image files in slot order (slot 1 first). */              \
    static const std::vector<std::string>& ImageNames();             \
    void InitResources() override;                                   \
    std::string WhatIsMissing() const override { return missing_; } \
                                                                     \
   private:                                                          \
    std::string missing_;                                            \
  };
ORXRENDER_IMAGE_LOOKS(ORXRENDER_DECLARE_IMAGE_LOOK)
#undef ORXRENDER_DECLARE_IMAGE_LOOK

#define ORXRENDER_DECLARE_PLAIN_LOOK(CLASS, NAME, TAG, PROGRAM) \
  class CLASS : public FilterObject {                           \
    ORXRENDER_LOOK_COMMON(CLASS, NAME, TAG, PROGRAM)            \
  };
ORXRENDER_PLAIN_LOOKS(ORXRENDER_DECLARE_PLAIN_LOOK)
#undef ORXRENDER_DECLARE_PLAIN_LOOK

// The plain copy (the scene renderer's copy pass): the input, alpha
// included.
class OriginFilter : public FilterObject {
  ORXRENDER_LOOK_COMMON(OriginFilter, "OriginFilter", "Origin", OriginProgram)
  // FSParams[0] = (0, 1): the alpha override of the program is off.
  void ApplyUniforms() override;
};

#undef ORXRENDER_LOOK_COMMON

}  // namespace orxrender
