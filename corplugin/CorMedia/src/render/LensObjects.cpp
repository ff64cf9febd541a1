/*
 * Gives the fisheye objects their textures, their program and their pipeline state. The image
 * layout decides between one and two textures, and the count, the sampler names and the program
 * all follow that one test, so they agree as long as the layout stays the same after setup.
 */
#include "LensObjects.h"

#include "FisheyePrograms.h"
#include "Gfx/Gfx.h"
#include "llog/llog.h"

namespace cormedia {

// The program names are kept as pointers, not copied, and read later by ShaderSetups(); they must
// outlive the object, as string literals do.
TwoLensObject::TwoLensObject(const orxrender::FisheyeObjectParams& params, const std::string& name,
                             const char* oneTextureProgram, const char* twoTextureProgram)
    : FisheyeRenderObject(params, name),
      oneTextureProgram_(oneTextureProgram),
      twoTextureProgram_(twoTextureProgram) {}

bool TwoLensObject::twoTextures() const { return params_.imageLayout == orxrender::ImageLayout::RESPECTIVE_2_IMAGES; }

int32_t TwoLensObject::TextureCount() { return twoTextures() ? 2 : 1; }

std::vector<std::string> TwoLensObject::TextureNames() {
  if (twoTextures()) return {"samplerImageLeft", "samplerImageRight"};
  return {"samplerImage"};
}

orxrender::TextureRenderObject::ShaderSetupMap TwoLensObject::ShaderSetups() {
  return {{"RGB", FisheyeProgram(twoTextures() ? twoTextureProgram_ : oneTextureProgram_)}};
}

OneLensObject::OneLensObject(const orxrender::FisheyeObjectParams& params, const std::string& name,
                             const char* program)
    : FisheyeRenderObject(params, name), program_(program) {}

orxrender::TextureRenderObject::ShaderSetupMap OneLensObject::ShaderSetups() {
  return {{"RGB", FisheyeProgram(program_)}};
}

// With `sphere` false, culling and the depth test keep the defaults of PipelineSetup.
Oryol::PipelineSetup ObjectPipeline(Oryol::Gfx& gfx, const Oryol::VertexLayout& layout, bool sphere) {
  Oryol::PipelineSetup pipeline;
  pipeline.Layouts[0] = layout;
  pipeline.BlendState.DepthFormat = Oryol::PixelFormat::D16;
  pipeline.RasterizerState.SampleCount = gfx.GfxSetup().SampleCount;
  pipeline.PrimType = Oryol::PrimitiveType::Triangles;
  if (sphere) {
    pipeline.RasterizerState.CullFaceEnabled = true;
    pipeline.RasterizerState.CullFace = Oryol::Face::Back;
    pipeline.DepthStencilState.DepthCmpFunc = Oryol::CompareFunc::LessEqual;
    pipeline.DepthStencilState.DepthWriteEnabled = true;
  }
  return pipeline;
}

// Looks up the same "RGB" key under which ShaderSetups() returns the program; changing one without
// the other would make each setup that asks here fail.
bool ProgramMade(const orxrender::TextureRenderObject& object) {
  if (object.HasPipeline("RGB")) return true;
  LLOG(ERROR) << object.Name() << ": its program cannot be made";
  return false;
}

}  // namespace cormedia
