#include "ColorConvert/Programs/ConverterPrograms.h"

#include "ColorConvert/Programs/glsl_embedded.h"

namespace orxrender {
namespace programs {
namespace {

std::vector<ProgramRow> makeRows() {
  using A = Oryol::VertexAttr;
  using F = Oryol::VertexFormat;
  const std::vector<Attribute> attributes = {{A::Position, F::Float4}, {A::TexCoord0, F::Float2}};
  std::vector<ProgramRow> rows;
  rows.push_back({"NV12ToRGBProgram", false, false, BoxForm::Stride2, attributes, {{"VSParam", 4}}, {{"FSParam", 5}},
                  {}, {{"yTexture"}, {"uvTexture"}}, {}, {}, converter_glsl::converter_vs,
                  converter_glsl::nv12_to_rgb_fs});
  rows.push_back({"YUV420PToRGBProgram", false, false, BoxForm::Stride2, attributes, {{"VSParam", 4}},
                  {{"FSParam", 5}}, {}, {{"yTexture"}, {"uTexture"}, {"vTexture"}}, {}, {},
                  converter_glsl::converter_vs, converter_glsl::yuv420p_to_rgb_fs});
  return rows;
}

}  // namespace

const std::vector<ProgramRow>& ConverterProgramRows() {
  static const std::vector<ProgramRow> rows = makeRows();
  return rows;
}

}  // namespace programs

#define ORXRENDER_CONVERTER_DEFINE(NAME) ORXRENDER_DEFINE_PROGRAM(programs::ConverterProgramRows, NAME)
ORXRENDER_CONVERTER_PROGRAMS(ORXRENDER_CONVERTER_DEFINE)

}  // namespace orxrender
