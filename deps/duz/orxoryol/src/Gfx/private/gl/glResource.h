/*
 * Holds what the GL back end stores for each texture, mesh, shader, pipeline and render pass.
 * Every slot type inherits its id, state and set-up record from resourceBase and adds GL names and
 * attributes that start out as "nothing created". A pipeline points at its shader and a render
 * pass at its textures through raw pointers that the slots do not own. Clear goes through
 * resetSlot and only forgets GL names, so the GL objects have to be deleted before it runs.
 */
#pragma once
// The resource slots of the GL back end: the common part followed by the GL
// fields that the factory fills and the renderer reads.
#include "Gfx/GfxSetup.h"
#include "Gfx/private/resourceBase.h"

namespace Oryol {
namespace _priv {

// A ring of one or two GL objects (two for stream usage) used in turn.
struct glObjectRing {
  int32 updateFrameIndex = -1;
  // activeSlot has to stay below numSlots. With a single slot it stays 0 and glNames[1] is unused.
  uint8 numSlots = 1;
  uint8 activeSlot = 0;
  uint32 glNames[2] = {0, 0};
  // Returns 0, GL's name for no object, until the ring has been filled.
  uint32 active() const { return glNames[activeSlot]; }
};

struct glTextureAttrs {
  Locator locator;
  TextureType::Code type = TextureType::InvalidTextureType;
  PixelFormat::Code colorFormat = PixelFormat::InvalidPixelFormat;
  PixelFormat::Code depthFormat = PixelFormat::InvalidPixelFormat;
  int32 sampleCount = 1;
  Usage::Code usage = Usage::InvalidUsage;
  int32 width = 0;
  int32 height = 0;
  int32 depth = 0;
  int32 numMipMaps = 0;
  bool isRenderTarget = false;
  bool hasDepthBuffer = false;
};

class texture : public resourceBase<TextureSetup> {
 public:
  glTextureAttrs textureAttrs;
  bool nativeHandles = false;
  uint32 glTarget = 0;
  uint32 glDepthRenderbuffer = 0;
  uint32 glMSAARenderbuffer = 0;
  bool msaaRenderToTexture = false;
  glObjectRing ring;  // the GL textures
  uint32 activeGLTexture() const { return ring.active(); }
  void Clear() { resetSlot(*this); }
};

class mesh : public resourceBase<MeshSetup> {
 public:
  // The member hides its type's name, so code that needs the type has to write it with the struct
  // keyword.
  struct vertexBufferAttrs {
    int32 numVertices = 0;
    VertexLayout layout;
    Usage::Code usage = Usage::InvalidUsage;
  } vertexBufferAttrs;
  struct indexBufferAttrs {
    int32 numIndices = 0;
    IndexType::Code type = IndexType::None;
    Usage::Code usage = Usage::InvalidUsage;
  } indexBufferAttrs;
  int32 numPrimGroups = 0;
  PrimitiveGroup primGroups[GfxConfig::MaxNumPrimGroups];
  enum { vb = 0, ib = 1 };
  // Indexed by vb and ib. Each buffer has its own ring, so one can move to its next slot without
  // the other.
  glObjectRing buffers[2];
  void Clear() { resetSlot(*this); }
};

class shader : public resourceBase<ShaderSetup> {
 public:
  uint32 glProgram = 0;
  int32 uniformBlockLocations[ShaderStage::NumShaderStages * GfxConfig::MaxNumUniformSlotsPerStage];
  int32 textureUnits[GfxConfig::MaxNumVSTextureSlots + GfxConfig::MaxNumFSTextureSlots];
  // 0 is a valid location and texture unit, so unset entries have to be -1. Since resetSlot
  // assigns a new object, Clear restores the -1 values too.
  shader() {
    for (auto& l : uniformBlockLocations) l = -1;
    for (auto& u : textureUnits) u = -1;
  }
  // Each stage owns a run of MaxNumUniformSlotsPerStage entries: slot 2 of stage 1 is entry
  // MaxNumUniformSlotsPerStage + 2. Neither argument is checked.
  int32 uniformBlockLocation(ShaderStage::Code stage, int32 slot) const {
    return uniformBlockLocations[stage * GfxConfig::MaxNumUniformSlotsPerStage + slot];
  }
  // Vertex stage units come first and the fragment stage units follow them. Any stage other than
  // VertexShader reads the second part.
  int32 textureUnit(ShaderStage::Code stage, int32 slot) const {
    return textureUnits[(stage == ShaderStage::VertexShader ? 0 : GfxConfig::MaxNumVSTextureSlots) + slot];
  }
  void Clear() { resetSlot(*this); }
};

// How one vertex attribute is fed; compared whole by the renderer.
struct glVertexAttr {
  uint8 index = 0;
  uint8 enabled = 0;
  uint8 meshIndex = 0;
  uint8 divisor = 0;
  // One byte holds strides up to 255.
  uint8 stride = 0;
  uint8 size = 0;
  uint8 normalized = 0;
  int32 offset = 0;
  uint32 type = 0;
  // Goes field by field because the struct has padding before offset, which a byte compare would
  // include. A new field has to be added here, or a change in it goes unnoticed.
  bool operator==(const glVertexAttr& r) const {
    return index == r.index && enabled == r.enabled && meshIndex == r.meshIndex && divisor == r.divisor &&
           stride == r.stride && size == r.size && normalized == r.normalized && offset == r.offset &&
           type == r.type;
  }
  bool operator!=(const glVertexAttr& r) const { return !operator==(r); }
};

class pipeline : public resourceBase<PipelineSetup> {
 public:
  // Not owned: Clear drops the pointer and leaves the shader alone.
  shader* shd = nullptr;
  glVertexAttr glAttrs[VertexAttr::NumVertexAttrs];
  uint32 glPrimType = 0;
  void Clear() { resetSlot(*this); }
};

class renderPass : public resourceBase<PassSetup> {
 public:
  texture* colorTextures[GfxConfig::MaxNumPassAttachments] = {};
  texture* depthStencilTexture = nullptr;
  uint32 glFramebuffer = 0;
  uint32 glMSAAResolveFramebuffers[GfxConfig::MaxNumPassAttachments] = {};
  void Clear() { resetSlot(*this); }
};

}  // namespace _priv
}  // namespace Oryol
