/*
 * Builds the table that describes each render, stitch, plane and utility program: its vertex
 * attributes, uniform blocks, textures, preprocessor defines and GLSL sources. makeRows fills the
 * table once, RenderProgramRows hands out the cached result, and the macros at the end expand the
 * header's program list into definitions that look up this table. A program therefore needs both a
 * row here and an entry in that list, under the same name. Variants of one program often share a
 * shader source and differ by their defines.
 */
#include "RenderObject/Programs/RenderPrograms.h"

#include "RenderObject/Programs/glsl_embedded.h"

namespace orxrender {
namespace programs {
namespace {

using A = Oryol::VertexAttr;
using F = Oryol::VertexFormat;

const Attribute kPosition4{A::Position, F::Float4};
const Attribute kPosition3{A::Position, F::Float3};
const Attribute kTexcoord0{A::TexCoord0, F::Float2};
const Attribute kTexcoord1{A::TexCoord1, F::Float2};
const Attribute kInstance0{A::Instance0, F::Float3};
const Attribute kInstance1{A::Instance1, F::Float3};
const Attribute kInstance2{A::Instance2, F::Float3};

// Block sizes count four-float vectors: 6 here is 24 floats, just as the 21 of the single-lens
// stitch row is the 84 floats its callers fill.
const Block kTexFormat{"TexFormatParam", 6};
// The flag marks the two camera images; the look-up maps and the utility programs' inputs leave it
// out.
const Texture kImage{"samplerImage", true};
const Texture kImageRight{"samplerImageRight", true};

// The first flag of a row is true for exactly the names the header lists under F, and each of
// those rows carries both camera images and kTexFormat. A row's flag and its F or P entry have to
// change together.
std::vector<ProgramRow> makeRows() {
  std::vector<ProgramRow> rows;
  auto add = [&rows](ProgramRow r) { rows.push_back(std::move(r)); };

  // Dynamic-vertex render programs (sphere mesh with fisheye coordinates).
  add({"DynamicVertexSingleFisheyeRenderProgram", true, false, BoxForm::PerTexel,
       {kInstance0, kInstance1, kInstance2, kPosition4, kTexcoord0},
       {{"VSParam", 4}}, {{"FSParam", 1}, kTexFormat}, {}, {kImage, kImageRight}, {}, {},
       glsl::dv_render_vs, glsl::dv_single_fs});
  // Shares its vertex source with the single-lens row; DOUBLE_LENS goes with the extra TexCoord1,
  // which holds the second lens's coordinate.
  add({"DynamicVertexDoubleFisheyeRenderProgram", true, false, BoxForm::PerTexel,
       {kInstance0, kInstance1, kInstance2, kPosition4, kTexcoord0, kTexcoord1},
       {{"VSParam", 4}}, {{"FSParam", 1}, kTexFormat}, {}, {kImage, kImageRight}, {}, {"DOUBLE_LENS"},
       glsl::dv_render_vs, glsl::dv_double_render_fs});
  // FSParam is laid out differently from the one-texture program: the blend width sits in y here,
  // but in z there, where y is the blackout switch.
  add({"DynamicVertexDoubleFisheye2TexturesRenderProgram", true, false, BoxForm::PerTexel,
       {kInstance0, kInstance1, kInstance2, kPosition4, kTexcoord0, kTexcoord1},
       {{"VSParam", 4}}, {{"FSParam", 1}, kTexFormat}, {}, {kImage, kImageRight}, {}, {"DOUBLE_LENS", "TWO_TEXTURES"},
       glsl::dv_render_vs, glsl::dv_double_render_fs});

  // Map-driven render programs (map look-ups per vertex).
  const std::vector<Texture> vsMaps = {{"leftFusionMap"}, {"rightFusionMap"}, {"leftUVLookupMap"}, {"colorAdjustMap"}};
  // Here kTexFormat comes before FSParam, the reverse of the dynamic-vertex rows, so block
  // positions cannot be carried over from those.
  add({"DynamicStitchDoubleFisheyeRenderProgram", true, false, BoxForm::PerTexel, {kPosition4, kTexcoord0},
       {{"VSParam", 9}}, {kTexFormat, {"FSParam", 1}}, vsMaps, {kImage, {"leftAlphaLookupMap"}, kImageRight}, {}, {},
       glsl::ds_render_vs, glsl::ds_render_fs});
  // The alpha map is third among the fragment textures here but second in the row above, so the
  // two programs' texture lists are not interchangeable.
  add({"DynamicStitchDoubleFisheye2TextureRenderProgram", true, false, BoxForm::PerTexel, {kPosition4, kTexcoord0},
       {{"VSParam", 9}}, {kTexFormat, {"FSParam", 1}}, vsMaps, {kImage, kImageRight, {"leftAlphaLookupMap"}}, {},
       {"TWO_TEXTURES"}, glsl::ds_render_vs, glsl::ds_render_fs});

  // Dynamic-vertex stitch programs (lens projection per vertex).
  add({"DynamicVertexSingleFisheyeStitchProgram", true, false, BoxForm::Stride2,
       {kPosition4, kTexcoord0, kInstance0, kInstance1, kInstance2},
       {{"VSParam", 21}}, {{"FSParam", 1}, kTexFormat}, {}, {kImage, kImageRight}, {}, {},
       glsl::dv_single_stitch_vs, glsl::dv_single_fs});
  // VSParam is 24 vectors, or 96 floats. The blend width is held twice, in VSParam's vector 17 (z)
  // and in FSParam's z, and both copies must agree.
  add({"DynamicVertexDoubleFisheyeStitchProgram", true, false, BoxForm::Stride2,
       {kPosition3, kTexcoord0, kInstance0, kInstance1, kInstance2},
       {{"VSParam", 24}}, {{"FSParam", 1}, kTexFormat}, {}, {kImage, kImageRight}, {}, {},
       glsl::dv_double_stitch_vs, glsl::dv_double_stitch_fs});
  add({"DynamicVertexDoubleFisheye2TexturesStitchProgram", true, false, BoxForm::Stride2,
       {kPosition3, kTexcoord0, kInstance0, kInstance1, kInstance2},
       {{"VSParam", 24}}, {{"FSParam", 1}, kTexFormat}, {}, {kImage, kImageRight}, {}, {"TWO_TEXTURES"},
       glsl::dv_double_stitch_vs, glsl::dv_double_stitch_fs});

  // Map-driven stitch programs (map look-ups per pixel).
  add({"DynamicStitchDoubleFisheyeStitchProgram", true, false, BoxForm::Stride2, {kPosition3, kTexcoord0},
       {{"VSParam", 8}}, {{"FSParam", 5}, kTexFormat}, {},
       {{"leftFusionMap"}, {"rightFusionMap"}, {"leftUVLookupMap"}, {"leftAlphaLookupMap"}, kImage,
        {"colorAdjustMap"}, kImageRight},
       {"samplerImage", "leftFusionMap", "rightFusionMap", "leftUVLookupMap", "leftAlphaLookupMap", "colorAdjustMap",
        "samplerImageRight"},
       {}, glsl::ds_stitch_vs, glsl::ds_stitch_fs});
  // The second list of names repeats the seven textures in another order, with the camera images
  // first. A texture added to or dropped from one list has to change in the other.
  add({"DynamicStitchDoubleFisheye2TextureStitchProgram", true, false, BoxForm::Stride2, {kPosition3, kTexcoord0},
       {{"VSParam", 8}}, {{"FSParam", 5}, kTexFormat}, {},
       {{"leftFusionMap"}, {"rightFusionMap"}, {"leftUVLookupMap"}, {"leftAlphaLookupMap"}, kImage, kImageRight,
        {"colorAdjustMap"}},
       {"samplerImage", "samplerImageRight", "leftFusionMap", "rightFusionMap", "leftUVLookupMap",
        "leftAlphaLookupMap", "colorAdjustMap"},
       {"TWO_TEXTURES"}, glsl::ds_stitch_vs, glsl::ds_stitch_fs});

  // Plane programs.
  add({"MercatorPlaneProgram", true, false, BoxForm::Stride2, {kPosition4, kTexcoord0}, {{"VSParam", 8}},
       {{"FSParam", 5}, kTexFormat}, {}, {kImage, kImageRight}, {}, {}, glsl::plane_vs, glsl::mercator_plane_fs});
  add({"EquiPlaneProgram", true, false, BoxForm::Stride2, {kPosition4, kTexcoord0}, {{"VSParam", 8}},
       {{"FSParam", 4}, kTexFormat}, {}, {kImage, kImageRight}, {}, {}, glsl::plane_vs, glsl::equi_plane_fs});
  // The one camera family without an FSParam block, which makes kTexFormat its first fragment
  // block rather than its second.
  add({"NormalProgram", true, false, BoxForm::Stride2, {kPosition4, kTexcoord0}, {{"VSParam", 8}}, {kTexFormat}, {},
       {kImage, kImageRight}, {}, {}, glsl::plane_vs, glsl::normal_fs});

  // Utility programs.
  add({"Remap", false, false, BoxForm::Stride2, {kPosition3, kTexcoord0}, {{"VSParam", 4}}, {{"FSParams", 1}}, {},
       {{"map"}, {"tex"}}, {}, {}, glsl::remap_vs, glsl::remap_fs});
  add({"ScaleDown", false, false, BoxForm::Stride2, {kPosition3, kTexcoord0}, {}, {{"FSParam", 1}}, {},
       {{"inputImage"}}, {}, {}, glsl::scale_down_vs, glsl::scale_down_fs});
  add({"StickerFlattenProgram", false, false, BoxForm::Stride2, {kPosition3, kTexcoord0}, {{"VSParam", 8}},
       {{"FSParam", 1}}, {}, {{"tex"}}, {}, {}, glsl::sticker_vs, glsl::sticker_fs});
  // A single program whose name already ends in _OES, and the one row with the second flag set.
  // Its block is called FSParams, as in Remap and SimipleLine, not FSParam.
  add({"DebugProgram_OES", false, true, BoxForm::Stride2, {kPosition4}, {}, {{"FSParams", 1}}, {}, {kImage}, {}, {},
       glsl::pass_vs, glsl::debug_oes_fs});
  add({"SimipleLine", false, false, BoxForm::Stride2, {kPosition4}, {}, {{"FSParams", 1}}, {}, {}, {}, {},
       glsl::pass_vs, glsl::simple_line_fs});
  return rows;
}

}  // namespace

// The table is built on the first call and lives until the program exits, so callers may keep
// references to its rows.
const std::vector<ProgramRow>& RenderProgramRows() {
  static const std::vector<ProgramRow> rows = makeRows();
  return rows;
}

}  // namespace programs

// The table's name is qualified because these macros expand in orxrender, where the header
// declares the setup functions, and not in programs.
#define ORXRENDER_RENDER_FAMILY(NAME) ORXRENDER_DEFINE_PROGRAM_FAMILY(programs::RenderProgramRows, NAME)
#define ORXRENDER_RENDER_SINGLE(NAME) ORXRENDER_DEFINE_PROGRAM(programs::RenderProgramRows, NAME)
ORXRENDER_RENDER_PROGRAMS(ORXRENDER_RENDER_FAMILY, ORXRENDER_RENDER_SINGLE)

}  // namespace orxrender
