#pragma once
// Creates and releases the GL objects behind the five resource types.
#include "Gfx/GfxSetup.h"
#include "Gfx/private/gfxPointers.h"
#include "Gfx/private/gl/glResource.h"

namespace Oryol {
namespace _priv {

class glFactory {
 public:
  void setup(const gfxPointers& ptrs);
  void discard();
  bool isValid() const { return valid; }

  ResourceState::Code initTexture(texture& tex, const void* data, int32 size);
  ResourceState::Code initMesh(mesh& msh, const void* data, int32 size);
  ResourceState::Code initShader(shader& shd);
  ResourceState::Code initPipeline(pipeline& pip);
  ResourceState::Code initRenderPass(renderPass& rp);
  void destroyTexture(texture& tex);
  void destroyMesh(mesh& msh);
  void destroyShader(shader& shd);
  void destroyPipeline(pipeline& pip);
  void destroyRenderPass(renderPass& rp);

  // Logs the completeness warning for the bound framebuffer; true when complete.
  static bool checkFramebufferCompleteness();

 private:
  void setupFullScreenQuad(mesh& msh);
  void createBuffers(mesh& msh, int32 bufferIndex, uint32 target, int32 size, const void* data);
  uint32 compileShader(ShaderStage::Code stage, const String& source);

  gfxPointers pointers;
  bool valid = false;
};

}  // namespace _priv
}  // namespace Oryol
