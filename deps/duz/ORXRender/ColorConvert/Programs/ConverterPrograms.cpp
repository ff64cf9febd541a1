/*
 * Describes the converter programs as a table of rows and generates their definitions from it. A
 * row ties a program name to its vertex attributes, uniform blocks, textures and embedded shader
 * sources. The definition macro receives the table's accessor and a name from the header's list,
 * so a new program needs an entry in both places.
 */
#include "ColorConvert/Programs/ConverterPrograms.h"

#include "ColorConvert/Programs/glsl_embedded.h"

namespace orxrender {
namespace programs {
namespace {

std::vector<ProgramRow> makeRows() {
  using A = Oryol::VertexAttr;
  using F = Oryol::VertexFormat;
  // Position is Float4 here while the converters' quad supplies Float2; OpenGL fills the absent z
  // with 0 and w with 1.
  const std::vector<Attribute> attributes = {{A::Position, F::Float4}, {A::TexCoord0, F::Float2}};
  std::vector<ProgramRow> rows;
  // Block sizes count vec4: FSParam's 5 are the matrix's 4 plus one carrying the chroma offset.
  rows.push_back({"NV12ToRGBProgram", false, false, BoxForm::Stride2, attributes, {{"VSParam", 4}}, {{"FSParam", 5}},
                  {}, {{"yTexture"}, {"uvTexture"}}, {}, {}, converter_glsl::converter_vs,
                  converter_glsl::nv12_to_rgb_fs});
  rows.push_back({"YUV420PToRGBProgram", false, false, BoxForm::Stride2, attributes, {{"VSParam", 4}},
                  {{"FSParam", 5}}, {}, {{"yTexture"}, {"uTexture"}, {"vTexture"}}, {}, {},
                  converter_glsl::converter_vs, converter_glsl::yuv420p_to_rgb_fs});
  rows.push_back({"NV12RectToRGBProgram", false, false, BoxForm::Stride2, attributes, {{"VSParam", 4}},
                  {{"FSParam", 4}}, {}, {{"yTexture", false, true}, {"uvTexture", false, true}}, {}, {},
                  converter_glsl::converter_vs, converter_glsl::nv12_rect_to_rgb_fs});
  // VSParam's fifth vec4 is the size after the transform, making the 80 bytes RgbToYuvConverter
  // uploads.
  rows.push_back({"RGBToYUV_YPlnaeProgram", false, false, BoxForm::Stride2, attributes, {{"VSParam", 5}},
                  {{"FSParam", 1}}, {}, {{"tex"}}, {}, {}, converter_glsl::rgb_to_y_vs,
                  converter_glsl::rgb_to_y_fs});
  rows.push_back({"RGBToYUV_UVPlnaeProgram", false, false, BoxForm::Stride2, attributes, {{"VSParam", 5}},
                  {{"FSParam", 2}}, {}, {{"tex"}}, {}, {}, converter_glsl::rgb_to_uv_vs,
                  converter_glsl::rgb_to_uv_fs});
  return rows;
}

}  // namespace

const std::vector<ProgramRow>& ConverterProgramRows() {
  // Built on the first call, then shared, so returned references stay valid.
  static const std::vector<ProgramRow> rows = makeRows();
  return rows;
}

}  // namespace programs

#define ORXRENDER_CONVERTER_DEFINE(NAME) ORXRENDER_DEFINE_PROGRAM(programs::ConverterProgramRows, NAME)
ORXRENDER_CONVERTER_PROGRAMS(ORXRENDER_CONVERTER_DEFINE)

}  // namespace orxrender
