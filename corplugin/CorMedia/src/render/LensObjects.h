#pragma once
// What the library's fisheye objects share: the two-lens and one-lens bases
// (frame count and texture names by the image layout, their RGB program)
// and the pipelines of the grids and spheres.
#include <string>
#include <vector>

#include "Gfx/GfxSetup.h"
#include "RenderObject/Fisheye/FisheyeRenderObject.h"

namespace Oryol {
class Gfx;
}

namespace cormedia {

// An object drawing both lenses: two frames ("samplerImageLeft",
// "samplerImageRight") for layout 2, else one ("samplerImage"); the program
// of each case by name.
class TwoLensObject : public orxrender::FisheyeRenderObject {
 public:
  TwoLensObject(const orxrender::FisheyeObjectParams& params, const std::string& name, const char* oneTextureProgram,
                const char* twoTextureProgram);

  int32_t TextureCount() override;
  std::vector<std::string> TextureNames() override;
  ShaderSetupMap ShaderSetups() override;
  // The objects draw converted RGB(A) frames: no texture-format block.
  void ApplyTextureParams(const std::shared_ptr<orxrender::MediaTexture>&) override {}

 protected:
  bool twoTextures() const;

 private:
  const char* oneTextureProgram_;
  const char* twoTextureProgram_;
};

// An object drawing one lens from one frame with one program.
class OneLensObject : public orxrender::FisheyeRenderObject {
 public:
  OneLensObject(const orxrender::FisheyeObjectParams& params, const std::string& name, const char* program);

  ShaderSetupMap ShaderSetups() override;
  void ApplyTextureParams(const std::shared_ptr<orxrender::MediaTexture>&) override {}

 private:
  const char* program_;
};

// The pipeline of an object's mesh layout: the display's sample count, a
// 16-bit depth format, triangles; spheres (seen from inside) also cull the
// back faces of the engine's sphere builders and test depth less-or-equal
// with writes.
Oryol::PipelineSetup ObjectPipeline(Oryol::Gfx& gfx, const Oryol::VertexLayout& layout, bool sphere);
// Whether the object's RGB program and pipeline exist (an E line if not).
bool ProgramMade(const orxrender::TextureRenderObject& object);

}  // namespace cormedia
