#pragma once
// Compile-time limits of the graphics module.
#include "Core/Types.h"

namespace Oryol {

class GfxConfig {
 public:
  static constexpr int32 MaxNumPrimGroups = 8;
  static constexpr int32 MaxNumTextureMipMaps = 12;
  static constexpr int32 MaxNumPassAttachments = 4;
  static constexpr int32 MaxNumLayoutComponents = 16;
  static constexpr int32 MaxNumMeshSlots = 4;
  static constexpr int32 MaxNumUniformSlotsPerStage = 4;
  static constexpr int32 MaxNumVSTextureSlots = 8;
  static constexpr int32 MaxNumFSTextureSlots = 16;
  static constexpr int32 MaxNumShaderTextures = 24;
  static constexpr int32 MaxNumShaderLangSlots = 5;
  // Uniform blocks in one shader set-up (both stages).
  static constexpr int32 MaxNumUniformBlocks = 2 * MaxNumUniformSlotsPerStage;
  // Faces of a cube texture.
  static constexpr int32 MaxNumTextureFaces = 6;
  // Texture units the GL renderer caches.
  static constexpr int32 MaxNumTextureUnits = 16;
  // Vertex attribute slots.
  static constexpr int32 MaxNumVertexAttrs = 16;
  // The shader-language slot the OpenGL 3.3 back end compiles (GLSL 3.30).
  static constexpr int32 GLSL330 = 1;
};

}  // namespace Oryol
