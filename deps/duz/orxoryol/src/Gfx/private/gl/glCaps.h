#pragma once
// What the OpenGL context offers, recorded once per process.
#include "Core/Types.h"
#include "Gfx/GfxTypes.h"

namespace Oryol {
namespace _priv {

class glCaps {
 public:
  enum Profile : int32 { DesktopCore = 0 };
  enum Limit : int32 {
    MaxTextureSize = 0,
    MaxCubeMapTextureSize,
    MaxViewPortWidth,
    MaxViewPortHeight,
    MaxVertexAttribs,
    MaxVertexUniformComponents,
    MaxVaryingVectors,  // never queried, stays 0
    MaxCombinedTextureImageUnits,
    MaxVertexTextureImageUnits,
    MaxFragmentUniformComponents,
    NumLimits,
  };
  enum Flag : int32 {
    TextureCompressionDXT = 0,
    TextureCompressionPVRTC,
    TextureCompressionETC2,
    TextureCompressionATC,
    TextureFloat,
    TextureHalfFloat,
    InstancedArrays,
    DebugOutput,
    MSAARenderTargets,
    Capability9,
    Capability10,
    MultipleRenderTargets,
    Texture3D,
    TextureArray,
    MSAARenderToTexture,
    NumFlags,
  };

  // Runs once per process, whatever the number of calls.
  static void Setup(int32 profile);
  static void Discard() {}
  static bool IsValid();
  static int32 Profile();
  static int32 IntLimit(Limit l);
  static bool HasFeature(Flag f);
  static bool HasTextureFormat(PixelFormat::Code fmt);
  // How often the set-up body ran (0 or 1).
  static int32 SetupCount();

  static void printString(uint32 glName, const char* name, bool extensions);
  static void printInt(uint32 glName, const char* name, int32 dim);
};

}  // namespace _priv
}  // namespace Oryol
