/*
 * Builds one quad mesh and its blending pipelines, then feeds them with a vertex block of matrices
 * and a fragment block of colour and size values taken from the media texture. SetupResources must
 * run before PrepareRender, because PrepareRender applies the draw state that holds the mesh.
 * ApplyTextureParams fills the fragment block separately, so the matrices and the texture values
 * can change independently.
 */
#include "RenderObject/PlaneRenderObject.h"

#include <glm/gtc/matrix_transform.hpp>

#include "Base/MediaTexture.h"
#include "Engine/Base/Camera.h"
#include "Gfx/Gfx.h"
#include "RenderObject/Programs/RenderPrograms.h"
#include "Util/GeometryBuilder.h"

namespace orxrender {

TexFormatParams MakeTexFormatParams(const MediaTexture& texture, const glm::vec2& boxSize) {
  TexFormatParams p;
  p.transform = texture.GetTransformMatrix();
  p.chromaOffset = texture.GetChromaOffset();
  p.boxSize[0] = boxSize.x;
  p.boxSize[1] = boxSize.y;
  p.textureSize[0] = static_cast<float>(texture.GetWidth());
  p.textureSize[1] = static_cast<float>(texture.GetHeight());
  return p;
}

// The flip ends up rightmost in the product, so it acts on a coordinate first and the turn second.
// A flip alone sends v = 0.25 to 0.75; a turn of 90 degrees alone sends (1, 0.5) to (0.5, 0).
glm::mat4 FrameTextureMatrix(bool flip, float rotationDegrees) {
  glm::mat4 m(1.0f);
  // glm takes the values column by column, so the last four are the translation: v becomes 1 - v.
  if (flip) m = glm::mat4(1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1, 0, 0, 1, 0, 1);
  if (rotationDegrees != 0.0f) {
    const glm::mat4 toCentre = glm::translate(glm::mat4(1.0f), glm::vec3(0.5f, 0.5f, 0.0f));
    const glm::mat4 turn = glm::rotate(glm::mat4(1.0f), glm::radians(rotationDegrees), glm::vec3(0, 0, -1));
    const glm::mat4 back = glm::translate(glm::mat4(1.0f), glm::vec3(-0.5f, -0.5f, 0.0f));
    m = toCentre * turn * back * m;
  }
  return m;
}

PlaneRenderObject::PlaneRenderObject(float width, float height, ImageLayout layout, const std::string& name)
    : TextureRenderObject(name), planeWidth(width), planeHeight(height), planeLayout(layout) {}

PlaneRenderObject::~PlaneRenderObject() = default;

TextureRenderObject::ShaderSetupMap PlaneRenderObject::ShaderSetups() {
  return {{"RGB", NormalProgram::Setup()}, {"NV12", NormalProgram_NV12::Setup()}, {"YUV", NormalProgram_YUV::Setup()}};
}

int32_t PlaneRenderObject::SetupResources() {
  Oryol::VertexLayout layout;
  layout.Add(Oryol::VertexAttr::Position, Oryol::VertexFormat::Float3);
  layout.Add(Oryol::VertexAttr::TexCoord0, Oryol::VertexFormat::Float2);
  Oryol::Gfx* g = gfx();
  drawState.Mesh[0] = g->CreateResource(BuildPlane(1, 1, layout, LayoutTextureTransform(planeLayout)));

  Oryol::PipelineSetup pipeline;
  pipeline.Layouts[0] = layout;
  pipeline.BlendState.BlendEnabled = true;
  pipeline.BlendState.SrcFactorRGB = Oryol::BlendFactor::SrcAlpha;
  pipeline.BlendState.DstFactorRGB = Oryol::BlendFactor::OneMinusSrcAlpha;
  pipeline.BlendState.SrcFactorAlpha = Oryol::BlendFactor::SrcAlpha;
  pipeline.BlendState.DstFactorAlpha = Oryol::BlendFactor::OneMinusSrcAlpha;
  pipeline.BlendState.DepthFormat = Oryol::PixelFormat::D16;
  // Equal depth passes, so a plane drawn later at the same depth still blends over the earlier
  // one.
  pipeline.DepthStencilState.DepthCmpFunc = Oryol::CompareFunc::LessEqual;
  pipeline.DepthStencilState.DepthWriteEnabled = true;
  pipeline.RasterizerState.CullFaceEnabled = false;
  pipeline.RasterizerState.SampleCount = g->GfxSetup().SampleCount;
  pipeline.PrimType = Oryol::PrimitiveType::Triangles;
  SetupPipelineGroup(pipeline);
  return 0;
}

void PlaneRenderObject::PrepareRender(Oryol::Camera* camera, bool) {
  vsParams.mvp = camera->GetProjectionMatrix() * camera->GetViewMatrix() * GetWorldMatrix();
  vsParams.texMatrix = FrameTextureMatrix(textureFlip, textureRotation);
  // Oryol writes uniform blocks against the draw state in force, so this has to come before
  // applyUniformBlock.
  gfx()->ApplyDrawState(drawState);
  applyUniformBlock(Oryol::ShaderStage::VertexShader, 0, &vsParams, int32_t(sizeof(vsParams)));
}

void PlaneRenderObject::ApplyTextureParams(const std::shared_ptr<MediaTexture>& texture) {
  // Without a texture the previous values stay in texFormatParams and nothing is uploaded.
  if (!texture) return;
  texFormatParams = MakeTexFormatParams(*texture, GetFilteringBoxSize(texture->GetWidth(), texture->GetHeight()));
  applyUniformBlock(Oryol::ShaderStage::FragmentShader, 0, &texFormatParams, int32_t(sizeof(texFormatParams)));
}

}  // namespace orxrender
