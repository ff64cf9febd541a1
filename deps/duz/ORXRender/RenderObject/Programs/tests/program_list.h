/*
 * Builds the flat list of programs that the tests loop over. The program-list macros expand once
 * for the render area and once for the converters, and each expansion appends entries that pair a
 * setup function with its table row and variant. The external-image test then needs only the
 * entry.
 */
#pragma once
// Every program of the library with its setup function, from the program
// lists of both areas.
#include <string>
#include <vector>

#include "ColorConvert/Programs/ConverterPrograms.h"
#include "RenderObject/Programs/RenderPrograms.h"

namespace orxrender_test {

struct ProgramEntry {
  std::string name;
  Oryol::ShaderSetup (*setup)();
  // The row is looked up by the family name without suffix, so the four forms of a family share
  // one row and differ in variant.
  const orxrender::programs::ProgramRow* row;
  orxrender::programs::Variant variant;
};

inline std::vector<ProgramEntry> AllPrograms() {
  using namespace orxrender::programs;
  std::vector<ProgramEntry> out;
  const auto& render = RenderProgramRows();
  const auto& conv = ConverterProgramRows();
// Singles have no forms and are entered as RGB, even when their name ends in _OES.
#define ORX_TEST_SINGLE(ROWS, NAME) out.push_back({#NAME, &orxrender::NAME::Setup, &FindRow(ROWS, #NAME), Variant::RGB});
#define ORX_TEST_RENDER_SINGLE(NAME) ORX_TEST_SINGLE(render, NAME)
#define ORX_TEST_CONV_SINGLE(NAME) ORX_TEST_SINGLE(conv, NAME)
#define ORX_TEST_FAMILY(NAME)                                                                                \
  out.push_back({#NAME, &orxrender::NAME::Setup, &FindRow(render, #NAME), Variant::RGB});                    \
  out.push_back({#NAME "_YUV", &orxrender::NAME##_YUV::Setup, &FindRow(render, #NAME), Variant::YUV});       \
  out.push_back({#NAME "_NV12", &orxrender::NAME##_NV12::Setup, &FindRow(render, #NAME), Variant::NV12});    \
  out.push_back({#NAME "_OES", &orxrender::NAME##_OES::Setup, &FindRow(render, #NAME), Variant::OES});
  ORXRENDER_RENDER_PROGRAMS(ORX_TEST_FAMILY, ORX_TEST_RENDER_SINGLE)
  ORXRENDER_CONVERTER_PROGRAMS(ORX_TEST_CONV_SINGLE)
#undef ORX_TEST_SINGLE
#undef ORX_TEST_RENDER_SINGLE
#undef ORX_TEST_CONV_SINGLE
#undef ORX_TEST_FAMILY
  return out;
}

// External-image programs exist as data only: desktop GL has no external
// sampler.
inline bool IsExternalImageProgram(const ProgramEntry& e) {
  // Row and variant are both needed: DebugProgram_OES is listed as RGB, so only its row can tell.
  return orxrender::programs::UsesExternalImage(*e.row, e.variant);
}

}  // namespace orxrender_test
