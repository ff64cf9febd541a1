// The GPU filters' programs: one setup function per program
// (`orxrender::SutroProgram::Setup()`, ...), made by the program generator
// from the rows of the filter program table. Every program draws the
// filters' quad (position at attribute 0, texcoord0 at attribute 2) and
// samples its input in fragment slot 0 (`inputTexture` as a rule), except
// the in-pass table program, which reads the framebuffer. The compositing,
// shape, blur, watermark and transition programs declare `position` as four
// floats (the quad's three, w = 1); the disc program as three.
#pragma once

#include <vector>

#include "RenderObject/Programs/ProgramGenerator.h"

#define ORXRENDER_FILTER_PROGRAMS(P) \
  P(OriginProgram)                   \
  P(GrayScaleProgram)                \
  P(BeautifyLevel1Program)           \
  P(BeautifyLevel2Program)           \
  P(BeautifyLevel3Program)           \
  P(BeautifyLevel4Program)           \
  P(BeautifyLevel5Program)           \
  P(ThreeChannelLookupProgram)       \
  P(LordKelvinProgram)               \
  P(InkwellProgram)                  \
  P(LookupVignetteProgram)           \
  P(BOLookupProgram)                 \
  P(ValenciaProgram)                 \
  P(HefeProgram)                     \
  P(SutroProgram)                    \
  P(ToasterProgram)                  \
  P(BrannanProgram)                  \
  P(EarlyBirdProgram)                \
  P(SharpnessProgram)                \
  P(SharpenProgram)                  \
  P(SketchProgram)                   \
  P(SobelEdgeProgram)                \
  P(LutProgram)                      \
  P(LookupProgram)                   \
  P(HueliftProgram)                  \
  P(ColorControlProgram)             \
  P(HDRProShaderProgram)             \
  P(AlphaBlendProgram)               \
  P(AlphaMaskBlendProgram)           \
  P(OverlayProgram)                  \
  P(Transform3DProgram)              \
  P(CutFilterProgram)                \
  P(CircleFilterProgram)             \
  P(RoundedRectangleProgram)         \
  P(MotionBlurProgram)               \
  P(MotionBlurProProgram)            \
  P(WatermarkProgram)                \
  P(LottieProgram)

namespace orxrender {

ORXRENDER_FILTER_PROGRAMS(ORXRENDER_DECLARE_PROGRAM)

// The table program in in-pass form: it reads the colour already in the
// framebuffer (framebuffer fetch). Language slot 1 holds GLSL 3.30 text with
// GL_EXT_shader_framebuffer_fetch, slot 2 GLSL ES 3.00 text with the EXT or
// ARM extension.
ORXRENDER_DECLARE_PROGRAM(LutProgramGL)

namespace programs {
// The rows of the filter programs.
const std::vector<ProgramRow>& FilterProgramRows();
}  // namespace programs

}  // namespace orxrender
