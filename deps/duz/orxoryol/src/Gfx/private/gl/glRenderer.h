/*
 * Declares the renderer that owns the cached state and the current pass, pipeline and mesh. Call
 * setup once with a GL context current, and discard before that context goes away. Within a frame
 * the order is beginPass, applyDrawState, then textures and uniforms, then draw, and finally
 * endPass and commitFrame. Textures and uniforms depend on the pipeline applied before them.
 */
#pragma once
// Turns the facade's per-frame commands into OpenGL 3.3 core calls through
// a cache of the GL state it last set.
#include "Gfx/GfxSetup.h"
#include "Gfx/GfxTypes.h"
#include "Gfx/private/gfxPointers.h"
#include "Gfx/private/gl/glResource.h"

namespace Oryol {
namespace _priv {

class glRenderer {
 public:
  void setup(const GfxSetup& setup, const gfxPointers& ptrs);
  void discard();
  bool isValid() const { return valid; }
  void resetStateCache();

  bool queryFeature(GfxFeature::Code feature) const;
  int32 queryCapability(int32 number) const;

  void commitFrame();
  // Keeps the values of the last pass begun, even after endPass; isRenderPassValid tells whether a
  // pass is open.
  const DisplayInfo& renderPassInfo() const { return rpAttrs; }

  void beginPass(renderPass* pass, const PassAction* action);
  void endPass();
  void applyViewPort(int32 x, int32 y, int32 width, int32 height, bool originTopLeft);
  void applyScissorRect(int32 x, int32 y, int32 width, int32 height, bool originTopLeft);
  void applyDrawState(pipeline* pip, mesh** meshes, int32 numMeshes);
  void applyTextures(ShaderStage::Code stage, texture** textures, int32 numTextures);
  void applyUniformBlock(ShaderStage::Code stage, int32 slot, uint32 layoutHash, const void* data, int32 byteSize);
  void draw(int32 primGroupIndex, int32 numInstances);
  void draw(int32 baseElement, int32 numElements, int32 numInstances);
  void updateVertices(mesh* msh, const void* data, int32 numBytes);
  void updateIndices(mesh* msh, const void* data, int32 numBytes);
  void updateTexture(texture* tex, const void* data, const ImageDataLayout& layout);
  void readPixels(int32 x, int32 y, int32 width, int32 height, PixelFormat::Code format, void* dst,
                  renderPass* pass, int32 attachmentIndex);
  void blit(int32 srcX0, int32 srcY0, int32 srcX1, int32 srcY1, int32 dstX0, int32 dstY0, int32 dstX1,
            int32 dstY1, renderPass* srcPass, renderPass* dstPass);

  // Call these when GL objects are deleted: GL may hand out the same name again, and a stale
  // cached name would then hide a needed bind.
  void invalidateMeshState();
  void invalidateShaderState();
  void invalidateTextureState();

  // Cached binds: GL is called only when the name differs.
  void useProgram(uint32 prog);
  void bindVertexBuffer(uint32 vb);
  void bindIndexBuffer(uint32 ib);
  void bindTexture(int32 unit, uint32 target, uint32 tex);

  // State of the frame (for the facade and tests).
  int32 frameIndex() const { return curFrameIndex; }
  pipeline* currentPipeline() const { return curPipeline; }
  renderPass* currentPass() const { return curRenderPass; }
  bool isRenderPassValid() const { return rpValid; }
  // Number of GL state-changing calls the cache let through (for tests).
  int32 numStateCalls() const { return stateCalls; }

 private:
  void setupDepthStencilState();
  void setupBlendState();
  void setupRasterizerState();
  void applyDepthStencilState(const DepthStencilState& dss);
  void applyBlendState(const BlendState& bs);
  void applyBlendColor(const PassColor& c);
  void applyRasterizerState(const RasterizerState& rs);
  void bindDefaultFramebuffer();

  bool valid = false;
  gfxPointers pointers;
  uint32 glVAO = 0;
  int32 curFrameIndex = 0;
  bool rpValid = false;
  DisplayInfo rpAttrs;
  GfxSetup gfxSetup;
  renderPass* curRenderPass = nullptr;
  // Null while no complete draw state is applied, which turns draw calls into no-ops.
  pipeline* curPipeline = nullptr;
  mesh* curPrimaryMesh = nullptr;

  BlendState blendState;
  PassColor blendColor{1.0f, 1.0f, 1.0f, 1.0f};
  DepthStencilState depthStencilState;
  RasterizerState rasterizerState;
  int32 scissorX = 0, scissorY = 0, scissorWidth = 0, scissorHeight = 0;
  int32 viewPortX = 0, viewPortY = 0, viewPortWidth = 0, viewPortHeight = 0;
  uint32 vertexBuffer = 0;
  uint32 indexBuffer = 0;
  uint32 program = 0;
  // Last name bound per unit. The target isn't stored, since a GL texture name keeps the target of
  // its first bind.
  uint32 samplers2D[GfxConfig::MaxNumTextureUnits] = {};
  glVertexAttr glAttrs[VertexAttr::NumVertexAttrs];
  // The buffer each attribute pointer was last set from, which can differ from vertexBuffer.
  uint32 glAttrVBs[VertexAttr::NumVertexAttrs] = {};
  // Counts calls from the draw state and bind methods, not those for passes, viewport or scissor
  // rectangle. It is not reset between frames, so compare two readings.
  int32 stateCalls = 0;
};

}  // namespace _priv
}  // namespace Oryol
