/*
 * Draws a picture fixed to a direction of the scene through one of two mesh strategies chosen at
 * construction. SetupResources builds mesh, program and pipeline, then uploads the stored image;
 * Render applies the resulting draw state, computes the camera matrix and the sticker's rotation,
 * and hands both to the mesh, which fills its own uniform blocks. Each mesh keeps the ShaderSetup
 * from CreateShader because ApplyUniforms looks up its block hashes there, so set-up must come
 * before drawing.
 */
#include "RenderObject/Sticker/StickerRenderObject.h"

#include <glm/gtc/matrix_transform.hpp>

#include "Engine/Base/Camera.h"
#include "Gfx/Gfx.h"
#include "RenderObject/Programs/RenderPrograms.h"
#include "RenderObject/Sticker/StickerOrientation.h"
#include "Source/ImageAsset.h"
#include "Util/GeometryBuilder.h"
#include "Util/TextureUtils.h"

namespace orxrender {

namespace {

// The block's layout hash as the program declares it at (stage, slot).
void applyBlock(Oryol::Gfx& gfx, const Oryol::ShaderSetup& setup, Oryol::ShaderStage::Code stage, int32_t slot,
                const void* data, int32_t byteSize) {
  // The hash stays 0, and the block is still applied, when the program declares no block at this
  // stage and slot.
  uint32_t hash = 0;
  const int32_t index = setup.UniformBlockIndex(stage, slot);
  if (index >= 0) hash = setup.UniformBlockLayoutHash(index);
  gfx.ApplyUniformBlock(stage, slot, hash, data, byteSize);
}

}  // namespace

// Both the mesh builders and the pipeline take this layout, so a change here reaches the vertex
// data and its reader together.
Oryol::VertexLayout StickerVertexLayout() {
  Oryol::VertexLayout layout;
  layout.Add(Oryol::VertexAttr::Position, Oryol::VertexFormat::Float3);
  layout.Add(Oryol::VertexAttr::TexCoord0, Oryol::VertexFormat::Float2);
  return layout;
}

StickerMesh::~StickerMesh() = default;

// The sphere patch.

Oryol::Id SphereStickerMesh::CreateShader(Oryol::Gfx& gfx) {
  shaderSetup = NormalProgram::Setup();
  return gfx.CreateResource(shaderSetup);
}

// The patch is built unrotated; ApplyUniforms turns it at each draw, so a new direction or roll
// needs no new mesh.
Oryol::Id SphereStickerMesh::CreateMesh(Oryol::Gfx& gfx, float radius, float width, float height) {
  return gfx.CreateResource(BuildSpherePatch(radius, width, height, 20, 20, StickerVertexLayout(), glm::mat4(1.0f)));
}

void SphereStickerMesh::AdjustPipeline(Oryol::PipelineSetup& pipeline) {
  // The camera looks from inside the sphere and sees the back faces of the patch, so the front
  // faces are the ones to drop.
  pipeline.RasterizerState.CullFaceEnabled = true;
  pipeline.RasterizerState.CullFace = Oryol::Face::Front;
}

void SphereStickerMesh::ApplyUniforms(Oryol::Gfx& gfx, const glm::mat4& mvp, const glm::mat4& rotation) {
  vsParams.mvp = mvp * rotation;
  applyBlock(gfx, shaderSetup, Oryol::ShaderStage::VertexShader, 0, &vsParams, int32_t(sizeof(vsParams)));
  // The program's sampling reads this block: a plain read of the image
  // (identity colour matrix, chroma offset 0, box size 0, its size).
  applyBlock(gfx, shaderSetup, Oryol::ShaderStage::FragmentShader, 0, &texFormatParams,
             int32_t(sizeof(texFormatParams)));
}

void SphereStickerMesh::SetMirror(bool on) {
  // The columns give u' = 1 - u with v unchanged: u = 0.25 reads the image at 0.75. The 1 in the
  // last column moves the negated range back into 0 to 1.
  vsParams.texMatrix = on ? glm::mat4(-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 1) : glm::mat4(1.0f);
}

void SphereStickerMesh::SetImageSize(int width, int height) {
  texFormatParams = TexFormatParams();
  texFormatParams.textureSize[0] = float(width);
  texFormatParams.textureSize[1] = float(height);
}

// The flattened sticker.

Oryol::Id PlaneStickerMesh::CreateShader(Oryol::Gfx& gfx) {
  shaderSetup = StickerFlattenProgram::Setup();
  return gfx.CreateResource(shaderSetup);
}

// The grid has no sticker size of its own; the angular width and height go to the fragment block
// instead, and the radius is ignored.
Oryol::Id PlaneStickerMesh::CreateMesh(Oryol::Gfx& gfx, float, float width, float height) {
  fsParams.x = width;
  fsParams.y = height;
  return gfx.CreateResource(BuildPlane(100, 50, StickerVertexLayout(), glm::mat3(1.0f)));
}

void PlaneStickerMesh::AdjustPipeline(Oryol::PipelineSetup&) {}

void PlaneStickerMesh::ApplyUniforms(Oryol::Gfx& gfx, const glm::mat4& mvp, const glm::mat4& rotation) {
  // The rotation is left out of mvp because the grid must keep covering the target; only
  // directionMatrix moves the sticker.
  vsParams.mvp = mvp;
  glm::mat4 m = rotation;
  // The flip multiplies from the right, so it acts in sticker space before the rotation. From the
  // left it would reflect the sticker's direction as well.
  if (mirror) m = m * glm::scale(glm::mat4(1.0f), glm::vec3(-1.0f, 1.0f, 1.0f));
  // Takes a panorama direction back to sticker space, undoing the view transform first and the
  // sticker rotation second. With a view turn of 0.7 about +Y, a sticker at azimuth pi shows at
  // about 2.44.
  vsParams.directionMatrix = glm::inverse(m) * glm::inverse(viewTransform);
  applyBlock(gfx, shaderSetup, Oryol::ShaderStage::VertexShader, 0, &vsParams, int32_t(sizeof(vsParams)));
  applyBlock(gfx, shaderSetup, Oryol::ShaderStage::FragmentShader, 0, &fsParams, int32_t(sizeof(fsParams)));
}

// The render object.

StickerRenderObject::StickerRenderObject(float radius, const StickerParam& param, int32_t meshKind,
                                         const std::string& name)
    : Oryol::RenderObject(name, glm::vec3(0.0f, 1.0f, 0.0f)),
      radius_(radius),
      size_(param.size),
      direction_(param.direction),
      image_(param.image),
      angle_(param.angle),
      mirror_(param.mirror),
      rotateFromNadir_(param.rotateFromNadir),
      id_(param.id),
      meshKind_(meshKind) {
  if (meshKind == kSphereMesh) {
    mesh_ = std::make_unique<SphereStickerMesh>();
  } else {
    mesh_ = std::make_unique<PlaneStickerMesh>();
  }
  mesh_->SetMirror(mirror_);
}

StickerRenderObject::~StickerRenderObject() {
  if (imageTextureLabel != Oryol::ResourceLabels::Invalid && Context()) gfx()->DestroyResources(imageTextureLabel);
  mesh_.reset();
  image_.reset();
}

int32_t StickerRenderObject::SetupResources() {
  Oryol::Gfx* g = gfx();
  drawState.Mesh[0] = mesh_->CreateMesh(*g, radius_, size_, size_);
  const Oryol::Id shader = mesh_->CreateShader(*g);
  // On failure the pipeline id stays invalid, which makes Render return -1.
  if (!shader.IsValid()) return -1;

  Oryol::PipelineSetup pipeline;
  pipeline.Shader = shader;
  pipeline.Layouts[0] = StickerVertexLayout();
  pipeline.PrimType = Oryol::PrimitiveType::Triangles;
  pipeline.RasterizerState.SampleCount = g->GfxSetup().SampleCount;
  pipeline.BlendState.DepthFormat = Oryol::PixelFormat::D16;
  // Colour is mixed by source alpha while the target keeps its own alpha: red 200 at alpha 128
  // over 40 gives about 120, and a target alpha of 100 stays 100.
  pipeline.BlendState.BlendEnabled = true;
  pipeline.BlendState.SrcFactorRGB = Oryol::BlendFactor::SrcAlpha;
  pipeline.BlendState.DstFactorRGB = Oryol::BlendFactor::OneMinusSrcAlpha;
  pipeline.BlendState.OpRGB = Oryol::BlendOperation::Add;
  pipeline.BlendState.SrcFactorAlpha = Oryol::BlendFactor::Zero;
  pipeline.BlendState.DstFactorAlpha = Oryol::BlendFactor::One;
  pipeline.BlendState.OpAlpha = Oryol::BlendOperation::Add;
  // Runs after the shared settings and before the pipeline is created, so a mesh kind can override
  // them.
  mesh_->AdjustPipeline(pipeline);
  drawState.Pipeline = g->CreateResource(pipeline);
  SetImage(image_);
  return 0;
}

// After an empty image GetImage returns null, although the earlier texture is still drawn.
void StickerRenderObject::SetImage(const std::shared_ptr<Asset>& image) {
  image_ = image;
  if (!image_) return;
  // Without a context yet, SetupResources makes the texture.
  if (Context() == nullptr) return;
  Oryol::Gfx* g = gfx();
  if (imageTextureLabel != Oryol::ResourceLabels::Invalid) {
    g->DestroyResources(imageTextureLabel);
    imageTextureLabel = Oryol::ResourceLabels::Invalid;
    drawState.FSTexture[0] = Oryol::Id::InvalidId();
  }
  // The label gathers what is created up to the pop, so a later image or the destructor can
  // destroy just that. Keep push and pop paired on every path between them.
  g->PushResourceLabel();
  Oryol::TextureSetup hint;
  hint.ColorFormat = Oryol::PixelFormat::RGBA8;
  hint.NumMipMaps = 1;
  hint.Sampler.MinFilter = Oryol::TextureFilterMode::Linear;
  hint.Sampler.MagFilter = Oryol::TextureFilterMode::Linear;
  hint.Sampler.WrapU = Oryol::TextureWrapMode::ClampToEdge;
  hint.Sampler.WrapV = Oryol::TextureWrapMode::ClampToEdge;
  Oryol::TextureSetup made;
  const Oryol::Id texture = CreateTextureWithAsset(*g, dynamic_cast<ImageAsset*>(image_.get()), hint, made, true);
  imageTextureLabel = g->PopResourceLabel();
  drawState.FSTexture[0] = texture;
  if (texture.IsValid()) mesh_->SetImageSize(made.Width, made.Height);
}

void StickerRenderObject::SetMirror(bool on) {
  mirror_ = on;
  mesh_->SetMirror(on);
}

// The plane kind must not move its node, since the world matrix would shift the grid off the
// target.
void StickerRenderObject::SetTransform(const glm::mat4& matrix) {
  if (meshKind_ == kSphereMesh) {
    SetMatrix(matrix);
  } else {
    mesh_->SetTransform(matrix);
  }
}

// Computed afresh at each draw, so SetDirection and SetAngle show at the next Render. The roll is
// applied first, about Y, which leaves the centre (0, -1, 0) in place.
glm::mat4 StickerRenderObject::StickerMatrix() const { return StickerRotation(direction_, angle_, rotateFromNadir_); }

int32_t StickerRenderObject::Render(Oryol::Camera* camera) {
  if (!drawState.FSTexture[0].IsValid() || !drawState.Pipeline.IsValid()) return -1;
  Oryol::Gfx* g = gfx();
  g->ApplyDrawState(drawState);
  const glm::mat4 mvp = camera->GetProjectionMatrix() * camera->GetViewMatrix() * GetWorldMatrix();
  mesh_->ApplyUniforms(*g, mvp, StickerMatrix());
  g->Draw(0, 1);
  return 0;
}

}  // namespace orxrender
