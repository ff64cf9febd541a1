// The colour converters' programs: NV12 and planar 4:2:0 frames to RGB
// (`orxrender::NV12ToRGBProgram::Setup()`, `YUV420PToRGBProgram::Setup()`).
#pragma once

#include <vector>

#include "RenderObject/Programs/ProgramGenerator.h"

#define ORXRENDER_CONVERTER_PROGRAMS(P) \
  P(NV12ToRGBProgram)                   \
  P(YUV420PToRGBProgram)

namespace orxrender {

ORXRENDER_CONVERTER_PROGRAMS(ORXRENDER_DECLARE_PROGRAM)

namespace programs {
const std::vector<ProgramRow>& ConverterProgramRows();
}  // namespace programs

}  // namespace orxrender
