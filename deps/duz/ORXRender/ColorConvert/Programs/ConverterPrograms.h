// The colour converters' programs: NV12 and planar 4:2:0 frames to RGB
// (`orxrender::NV12ToRGBProgram::Setup()`, `YUV420PToRGBProgram::Setup()`),
// NV12 in rectangle textures to RGB (`NV12RectToRGBProgram`), and RGB to the
// packed Y and UV planes of NV12 (`RGBToYUV_YPlnaeProgram`,
// `RGBToYUV_UVPlnaeProgram`).
#pragma once

#include <vector>

#include "RenderObject/Programs/ProgramGenerator.h"

#define ORXRENDER_CONVERTER_PROGRAMS(P) \
  P(NV12ToRGBProgram)                   \
  P(YUV420PToRGBProgram)                \
  P(NV12RectToRGBProgram)               \
  P(RGBToYUV_YPlnaeProgram)             \
  P(RGBToYUV_UVPlnaeProgram)

namespace orxrender {

ORXRENDER_CONVERTER_PROGRAMS(ORXRENDER_DECLARE_PROGRAM)

namespace programs {
const std::vector<ProgramRow>& ConverterProgramRows();
}  // namespace programs

}  // namespace orxrender
