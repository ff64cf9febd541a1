/*
 * Describes the filter programs as table rows and turns the rows into shader setups. makeRows
 * composes each row from vertex attributes, uniform blocks, textures, defines and embedded GLSL
 * bodies; its helpers append a row with common defaults, and later lines adjust the row just
 * added. FilterProgramRows builds the table once, and the macro at the end defines the setup
 * functions that read it. LutProgramGL is written by hand because it replaces most of the
 * generated text.
 */
#include "Filters/FilterObject/FilterPrograms.h"

#include <deque>
#include <string>

#include "Filters/FilterObject/glsl_embedded.h"

namespace orxrender {
namespace programs {
namespace {

using A = Oryol::VertexAttr;
using F = Oryol::VertexFormat;

// Same order and formats as the filters' quad mesh: three position floats, then two texture
// coordinates.
const std::vector<Attribute> kQuad = {{A::Position, F::Float3}, {A::TexCoord0, F::Float2}};
const Texture kInput{"inputTexture"};

// Fragment bodies made of several texts live here for the whole run.
const char* joined(const char* a, const char* b) {
  // A deque because push_back leaves existing elements where they are. In a vector, growth could
  // move the strings and leave earlier rows with dangling c_str pointers. There is no lock; the
  // calls come from makeRows, which runs once inside a static initialization.
  static std::deque<std::string> texts;
  texts.push_back(std::string(a) + b);
  return texts.back().c_str();
}

std::vector<Texture> inputAnd(std::initializer_list<const char*> names) {
  // The input comes first and the named images follow in the order given, so
  // {"inputLookupTexture"} yields inputTexture, inputLookupTexture. Reordering the names changes
  // their positions in the row.
  std::vector<Texture> list{kInput};
  for (const char* n : names) list.push_back({n});
  return list;
}

std::vector<ProgramRow> makeRows() {
  namespace g = filter_glsl;
  std::vector<ProgramRow> rows;
  // A look: the quad's vertex stage, the input and the look's images.
  auto look = [&rows](const char* name, std::vector<Block> fsBlocks, std::vector<Texture> textures,
                      std::vector<const char*> defines, const char* body) {
    ProgramRow r;
    r.name = name;
    r.attributes = kQuad;
    r.fsBlocks = std::move(fsBlocks);
    r.fsTextures = std::move(textures);
    r.defines = std::move(defines);
    // Default vertex stage. Rows that need another one overwrite it through rows.back() straight
    // after the call, so no other row may be added in between.
    r.vsBody = g::filter_vs;
    r.fsBody = body;
    rows.push_back(std::move(r));
  };
  // Puts the shared look functions ahead of the body, so the body can use them. Each call stores a
  // new text.
  auto withShared = [](const char* body) { return joined(g::look_shared, body); };

  look("OriginProgram", {{"FSParams", 1}}, {kInput}, {}, withShared(g::origin_fs));
  look("GrayScaleProgram", {}, {kInput}, {}, withShared(g::gray_scale_fs));
  // Skin smoothing levels: hue exponent, channel exponent, soft-light mix,
  // saturation mix.
  const char* const beautify[5][5] = {
      {"BeautifyLevel1Program", "HUE_EXP 1.0", "CHANNEL_EXP 1.0", "SOFT_MIX 0.15", "SATURATION_MIX 0.15"},
      {"BeautifyLevel2Program", "HUE_EXP 0.8", "CHANNEL_EXP 0.9", "SOFT_MIX 0.2", "SATURATION_MIX 0.2"},
      {"BeautifyLevel3Program", "HUE_EXP 0.6", "CHANNEL_EXP 0.8", "SOFT_MIX 0.25", "SATURATION_MIX 0.25"},
      {"BeautifyLevel4Program", "HUE_EXP 0.4", "CHANNEL_EXP 0.7", "SOFT_MIX 0.38", "SATURATION_MIX 0.3"},
      {"BeautifyLevel5Program", "HUE_EXP 0.33", "CHANNEL_EXP 0.63", "SOFT_MIX 0.4", "SATURATION_MIX 0.35"},
  };
  // Column 0 is the program name and columns 1 to 4 are its defines. The five programs share one
  // body and differ in the constants alone: level 3, for instance, compiles with HUE_EXP 0.6 and
  // SOFT_MIX 0.25.
  for (const auto& level : beautify) {
    look(level[0], {}, {kInput}, {level[1], level[2], level[3], level[4]}, withShared(g::beautify_fs));
  }
  look("ThreeChannelLookupProgram", {}, inputAnd({"inputLookupTexture"}), {}, withShared(g::three_channel_lookup_fs));
  look("LordKelvinProgram", {}, inputAnd({"inputLookupTexture"}), {}, withShared(g::lord_kelvin_fs));
  look("InkwellProgram", {}, inputAnd({"inputLookupTexture"}), {}, withShared(g::inkwell_fs));
  look("LookupVignetteProgram", {}, inputAnd({"inputLookupTexture", "inputVignetteTexture"}), {},
       withShared(g::lookup_vignette_fs));
  look("BOLookupProgram", {}, inputAnd({"inputBlowoutTexture", "inputOverlayTexture", "inputLookupTexture"}), {},
       withShared(g::bo_lookup_fs));
  look("ValenciaProgram", {}, inputAnd({"inputLookupTexture", "inputGradientTexture"}), {},
       withShared(g::valencia_fs));
  look("HefeProgram", {},
       inputAnd({"inputLookupTexture", "inputGradientTexture", "inputSoftLightTexture", "inputMetalTexture"}), {},
       withShared(g::hefe_fs));
  look("SutroProgram", {},
       inputAnd({"inputVignetteTexture", "inputMetalTexture", "inputSoftLightTexture", "inputLookupTexture"}), {},
       withShared(g::sutro_fs));
  look("ToasterProgram", {},
       inputAnd({"inputMetalTexture", "inputSoftLightTexture", "inputCurvesTexture", "inputOverlayTexture",
                 "inputColorShiftTexture"}),
       {}, withShared(g::toaster_fs));
  look("BrannanProgram", {},
       inputAnd({"inputProcessTexture", "inputBlowoutTexture", "inputContrastTexture", "inputLumaTexture",
                 "inputScreenTexture"}),
       {}, withShared(g::brannan_fs));
  look("EarlyBirdProgram", {},
       inputAnd({"inputCurvesTexture", "inputOverlayTexture", "inputVigTexture", "inputBlowoutTexture",
                 "inputLookupTexture"}),
       {}, withShared(g::early_bird_fs));

  // Neighbourhood filters.
  look("SharpnessProgram", {{"FSParams", 1}}, {kInput}, {}, g::sharpness_fs);
  // Replaces the default vertex body that look has just set. The row declares no vertex block, so
  // its one parameter vec4 belongs to the fragment stage.
  rows.back().vsBody = g::sharpness_vs;
  // The second column is an extra define, with nullptr for none.
  const char* const neighbourPrograms[3][2] = {
      {"SharpenProgram", nullptr}, {"SketchProgram", "SKETCH"}, {"SobelEdgeProgram", nullptr}};
  for (const auto& p : neighbourPrograms) {
    // Compared as std::string because != on two char pointers would compare addresses. The outcome
    // is sharpen_fs without defines for SharpenProgram, sobel_fs with NINE_TAPS and SKETCH for
    // SketchProgram, and sobel_fs with NINE_TAPS alone for SobelEdgeProgram.
    const bool sobel = std::string(p[0]) != "SharpenProgram";
    std::vector<const char*> defines;
    if (sobel) defines.push_back("NINE_TAPS");
    if (p[1]) defines.push_back(p[1]);
    look(p[0], {{"FSParam", 1}}, {kInput}, defines, sobel ? g::sobel_fs : g::sharpen_fs);
    // look takes fragment blocks only, so the vertex block is added afterwards. These programs
    // therefore need two uploads, one vec4 for each stage.
    rows.back().vsBlocks = {{"VSParam", 1}};
    rows.back().vsBody = g::neighbour_vs;
  }

  // Colour tables.
  Texture lut{"lutTexture"};
  // Has to be set before the rows below, since each of them takes its own copy of lut.
  lut.volume = true;
  look("LutProgram", {{"FSParams", 1}}, {kInput, lut}, {}, g::lut_fs);
  // Without inputTexture the table is the first texture here, whereas in LutProgram it is the
  // second. The fragment body given here is replaced in LutProgramGL::Setup.
  look("LutProgramGL", {{"FSParams", 1}}, {lut}, {}, g::lut_fs);
  look("LookupProgram", {{"FSParam", 1}}, inputAnd({"inputLookupTexture"}), {}, g::lookup_fs);

  // The image-algorithm filters: the plain copy of a handle's result, the
  // colour matrices and the HDR grid slicing.
  look("HueliftProgram", {}, {kInput}, {}, g::texture_fs);
  // Block sizes count vec4s: 12 means 192 bytes, and the 38 of the HDR row means 608.
  // ApplyFilterBlock hashes the same name and count, so a size changed here must also change in
  // the filter that uploads the block.
  look("ColorControlProgram", {{"FSParams", 12}}, {kInput}, {}, g::color_control_fs);
  Texture red{"redChannelTexture"}, green{"greenChannelTexture"}, blue{"blueChannelTexture"};
  red.volume = green.volume = blue.volume = true;
  look("HDRProShaderProgram", {{"FSParams", 38}}, {kInput, red, green, blue}, {}, g::hdr_pro_fs);

  // Compositing, shapes, blur, watermark and transition: position as four
  // floats, the plain vertex stage unless the row says otherwise.
  auto four = [&rows, &look](const char* name, std::vector<Block> fsBlocks, std::vector<Texture> textures,
                             const char* body) {
    // Adds an ordinary row first and then overrides its attributes and vertex body. The mesh still
    // delivers three position floats; the graphics API fills the missing fourth with 1.
    look(name, std::move(fsBlocks), std::move(textures), {}, body);
    rows.back().attributes = {{A::Position, F::Float4}, {A::TexCoord0, F::Float2}};
    rows.back().vsBody = g::filter_vs4;
  };
  // Unlike inputAnd, this adds no inputTexture of its own. It serves rows where that texture is
  // not first, as in AlphaMaskBlendProgram, or is absent, as in LottieProgram.
  auto named = [](std::initializer_list<const char*> names) {
    std::vector<Texture> list;
    for (const char* n : names) list.push_back({n});
    return list;
  };
  four("AlphaBlendProgram", {{"FSParams", 1}}, inputAnd({"inputBackgroundTexture"}), g::alpha_blend_fs);
  four("AlphaMaskBlendProgram", {}, named({"inputMaskTexture", "inputTexture", "inputBackgroundTexture"}),
       g::alpha_mask_blend_fs);
  four("OverlayProgram", {{"FSParams", 1}}, inputAnd({"inputOverlayTexture"}), g::overlay_fs);
  // Uses the same plain fragment body as HueliftProgram; what sets this program apart is its
  // vertex stage with a block of four vec4s.
  four("Transform3DProgram", {}, {kInput}, g::texture_fs);
  rows.back().vsBlocks = {{"VSParam", 4}};
  rows.back().vsBody = g::transform3d_vs;
  four("CutFilterProgram", {{"FSParams", 2}}, {kInput}, g::cut_fs);
  four("CircleFilterProgram", {}, {kInput}, g::texture_fs);
  // Undoes the four-float position set by four, because circle_vs is paired with the three-float
  // quad layout.
  rows.back().attributes = kQuad;
  rows.back().vsBlocks = {{"VSParams", 6}};
  rows.back().vsBody = g::circle_vs;
  four("RoundedRectangleProgram", {{"FSParams", 1}}, {kInput}, g::rounded_rectangle_fs);
  four("MotionBlurProgram", {{"FSParams", 1}}, inputAnd({"inputBackgroundTexture"}), g::motion_blur_fs);
  four("MotionBlurProProgram", {{"FSParams", 1}}, named({"currentFrameTexture", "previousFrameTexture"}),
       g::motion_blur_pro_fs);
  four("WatermarkProgram", {{"FSParams", 2}}, inputAnd({"inputWatermarkTexture"}), g::watermark_fs);
  four("LottieProgram", {{"FSParams", 17}}, named({"imageIn", "imageOut", "lottieMask"}), g::lottie_fs);
  return rows;
}

}  // namespace

const std::vector<ProgramRow>& FilterProgramRows() {
  // Initialized once, on the first call, even when several threads arrive together. The returned
  // reference and the text pointers in the rows stay valid while the program runs.
  static const std::vector<ProgramRow> rows = makeRows();
  return rows;
}

}  // namespace programs

#define ORXRENDER_FILTER_PROGRAM(NAME) ORXRENDER_DEFINE_PROGRAM(programs::FilterProgramRows, NAME)
// Defines the setup function of each program in the header's list. A new program needs an entry
// there and a row of the same name in makeRows.
ORXRENDER_FILTER_PROGRAMS(ORXRENDER_FILTER_PROGRAM)

Oryol::ShaderSetup LutProgramGL::Setup() {
  // Layout, block and table slot from the row; the texts are whole programs
  // of their own (the fetched colour is the output variable itself).
  Oryol::ShaderSetup setup = programs::Generate(programs::FindRow(programs::FilterProgramRows(), "LutProgramGL"),
                                                programs::Variant::RGB);
  // The generated vertex text is kept in a local because the next call sets both stages of this
  // language slot; only the fragment text is exchanged.
  const Oryol::String vs = setup.VertexShaderSource(Oryol::ShaderLang::GLSL330);
  setup.SetProgramFromSources(Oryol::ShaderLang::GLSL330, vs, programs::filter_glsl::lut_in_pass_fs);
  // Slot2 gets its own vertex and fragment text, so changes to the row's bodies do not reach it.
  setup.SetProgramFromSources(Oryol::ShaderLang::Slot2, programs::filter_glsl::lut_in_pass_es_vs,
                              programs::filter_glsl::lut_in_pass_es_fs);
  return setup;
}

}  // namespace orxrender
