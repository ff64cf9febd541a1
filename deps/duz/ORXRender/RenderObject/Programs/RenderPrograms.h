// The render engine's render, stitch, plane and utility programs: one setup
// function per program (`orxrender::NormalProgram::Setup()`, ...), each
// camera-image family in its four colour-input variants ("", "_YUV",
// "_NV12", "_OES"). Callers keep the first three under the format names
// "RGB", "YUV" and "NV12".
#pragma once

#include <vector>

#include "RenderObject/Programs/ProgramGenerator.h"

// F: a family with four colour-input variants; P: a single program.
#define ORXRENDER_RENDER_PROGRAMS(F, P)                  \
  F(DynamicVertexSingleFisheyeRenderProgram)             \
  F(DynamicVertexDoubleFisheyeRenderProgram)             \
  F(DynamicVertexDoubleFisheye2TexturesRenderProgram)    \
  F(DynamicStitchDoubleFisheyeRenderProgram)             \
  F(DynamicStitchDoubleFisheye2TextureRenderProgram)     \
  F(DynamicVertexSingleFisheyeStitchProgram)             \
  F(DynamicVertexDoubleFisheyeStitchProgram)             \
  F(DynamicVertexDoubleFisheye2TexturesStitchProgram)    \
  F(DynamicStitchDoubleFisheyeStitchProgram)             \
  F(DynamicStitchDoubleFisheye2TextureStitchProgram)     \
  F(MercatorPlaneProgram)                                \
  F(EquiPlaneProgram)                                    \
  F(NormalProgram)                                       \
  P(Remap)                                               \
  P(ScaleDown)                                           \
  P(StickerFlattenProgram)                               \
  P(DebugProgram_OES)                                    \
  P(SimipleLine)

namespace orxrender {

ORXRENDER_RENDER_PROGRAMS(ORXRENDER_DECLARE_PROGRAM_FAMILY, ORXRENDER_DECLARE_PROGRAM)

namespace programs {
// The table rows of these programs.
const std::vector<ProgramRow>& RenderProgramRows();
}  // namespace programs

}  // namespace orxrender
