#pragma once
// The library's own GLSL 330 programs of its fisheye objects, as one table
// of program rows (the render engine's program generator turns a row into
// its ShaderSetup). Only the RGB form exists: the library hands its objects
// converted RGBA frames.
#include <vector>

#include "Gfx/GfxSetup.h"
#include "RenderObject/Programs/ProgramGenerator.h"

namespace cormedia {

// The rows: "DoubleFisheyeStitchProgram", "DoubleFisheye2TexturesStitchProgram",
// "SingleFisheyeStitchProgram", "DoubleFisheyeRenderProgram",
// "DoubleFisheye2TexturesRenderProgram", "SingleFisheyeRenderProgram" and the
// dynamic-vertex stitch programs "DynamicVertexDoubleFisheyeStitchProgram",
// "DynamicVertexDoubleFisheye2TexturesStitchProgram",
// "DynamicVertexSingleFisheyeStitchProgram", and the dynamic-vertex render
// programs "DynamicVertexDoubleFisheyeRenderProgram",
// "DynamicVertexDoubleFisheye2TexturesRenderProgram",
// "DynamicVertexSingleFisheyeRenderProgram".
const std::vector<orxrender::programs::ProgramRow>& FisheyeProgramRows();
// The program of a row by name (a name without a row is a programming error).
Oryol::ShaderSetup FisheyeProgram(const char* name);

}  // namespace cormedia
