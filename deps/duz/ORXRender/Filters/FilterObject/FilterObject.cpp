/*
 * Carries a filter from setup to drawing: SetAppContext opens a resource label, has the virtual
 * InitResources fill drawState_ with mesh and pipeline, and keeps the label so that all of it can
 * be destroyed together. Per frame, Render wraps Draw in a render pass, and Draw binds that state,
 * sets the viewport, lets the subclass upload its uniforms and issues the quad. Drawing relies on
 * drawState_, so the context has to be set first. FilterResourceLabel applies the same push and
 * pop scheme to resources that are replaced on their own.
 */
#include "Filters/FilterObject/FilterObject.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "RenderObject/Programs/ProgramGenerator.h"

namespace orxrender {
namespace {

// The quad: (x, y, z, u, v) per vertex, then six 16-bit indices.
constexpr float kQuadVertices[4][5] = {
    {-1.0f, 1.0f, 0.0f, 0.0f, 1.0f},
    {1.0f, 1.0f, 0.0f, 1.0f, 1.0f},
    {1.0f, -1.0f, 0.0f, 1.0f, 0.0f},
    {-1.0f, -1.0f, 0.0f, 0.0f, 0.0f},
};
// Both triangles share the diagonal from corner 0 (top left) to corner 2 (bottom right).
constexpr uint16_t kQuadIndices[6] = {0, 1, 2, 0, 2, 3};
constexpr int kVertexBytes = sizeof(kQuadVertices);
constexpr int kQuadBytes = kVertexBytes + sizeof(kQuadIndices);
static_assert(kVertexBytes == 80 && kQuadBytes == 92, "the quad block is 80 + 12 bytes");

Oryol::VertexLayout quadLayout() {
  Oryol::VertexLayout layout;
  layout.Add(Oryol::VertexAttr::Position, Oryol::VertexFormat::Float3);
  layout.Add(Oryol::VertexAttr::TexCoord0, Oryol::VertexFormat::Float2);
  return layout;
}

int roundHalfAway(float v) { return static_cast<int>(std::lround(v)); }

}  // namespace

FilterObject::FilterObject() = default;

FilterObject::~FilterObject() {
  if (label_ != Oryol::ResourceLabels::Invalid && appContext_ != nullptr) gfx()->DestroyResources(label_);
}

void FilterObject::SetAppContext(Oryol::AppContext* context) {
  if (initialized_ && context == appContext_) return;
  if (label_ != Oryol::ResourceLabels::Invalid) {
    gfx()->DestroyResources(label_);
    // Cleared before the rebuild, so the destructor cannot destroy the same label again if
    // InitResources exits early.
    label_ = Oryol::ResourceLabels::Invalid;
  }
  appContext_ = context;
  Oryol::Gfx* g = gfx();
  g->PushResourceLabel();
  // The call is virtual: whatever a subclass creates in its override also falls between push and
  // pop and gets this label.
  InitResources();
  label_ = g->PopResourceLabel();
  initialized_ = true;
}

void FilterObject::InitResources() {
  Oryol::Gfx* g = gfx();
  uint8_t block[kQuadBytes];
  std::memcpy(block, kQuadVertices, kVertexBytes);
  std::memcpy(block + kVertexBytes, kQuadIndices, sizeof(kQuadIndices));
  Oryol::MeshSetup mesh = Oryol::MeshSetup::FromData();
  mesh.Layout = quadLayout();
  mesh.NumVertices = 4;
  mesh.NumIndices = 6;
  mesh.IndicesType = Oryol::IndexType::Index16;
  mesh.AddPrimitiveGroup(Oryol::PrimitiveGroup(0, 6));
  mesh.VertexDataOffset = 0;
  mesh.IndexDataOffset = kVertexBytes;
  drawState_.Mesh[0] = g->CreateResource(mesh, block, kQuadBytes);
  // The pipeline takes the very layout the mesh was made with; the two must describe the same
  // 20-byte vertex.
  CreatePipeline(mesh.Layout);
}

void FilterObject::CreatePipeline(const Oryol::VertexLayout& layout) {
  Oryol::Gfx* g = gfx();
  const Oryol::Id shader = g->CreateResource(GetShaderSetup());
  Oryol::PipelineSetup pipeline = Oryol::PipelineSetup::FromLayoutAndShader(layout, shader);
  // Filters draw into the render-pass pool's passes: 16-bit depth only.
  pipeline.BlendState.DepthFormat = Oryol::PixelFormat::D16;
  pipeline.DepthStencilState.DepthWriteEnabled = false;
  pipeline.RasterizerState.SampleCount = static_cast<uint16_t>(g->GfxSetup().SampleCount);
  drawState_.Pipeline = g->CreateResource(pipeline);
}

void FilterObject::ViewportOf(const FilterRect& rect, int& x, int& y, int& width, int& height) {
  x = roundHalfAway(rect.x);
  y = roundHalfAway(rect.y);
  width = roundHalfAway(rect.width);
  height = roundHalfAway(rect.height);
}

bool FilterObject::IsEmpty(const FilterRect& rect) {
  int x, y, w, h;
  ViewportOf(rect, x, y, w, h);
  // Tests the rounded size, as Draw does: a width of 0.4 becomes 0 and counts as empty, while 0.5
  // becomes 1 and is drawn.
  return w == 0 || h == 0;
}

void FilterObject::Draw(const FilterRect& rect) {
  int x, y, w, h;
  ViewportOf(rect, x, y, w, h);
  if (w == 0 || h == 0) return;
  Oryol::Gfx* g = gfx();
  // The draw state goes first because ApplyUniforms uploads to the shader of the pipeline bound
  // here.
  g->ApplyDrawState(drawState_);
  g->ApplyViewPort(x, y, w, h, false);
  ApplyUniforms();
  g->Draw(0, 1);
}

void FilterObject::BeginTargetPass(const Oryol::PooledPass* target) {
  if (target != nullptr) {
    gfx()->BeginPass(target->pass);
  } else {
    gfx()->BeginPass();
  }
}

void FilterObject::Render(const FilterRect& rect, const std::vector<Oryol::PooledPass*>& targets) {
  if (DrawsWithoutInput()) {
    Draw(rect);
    return;
  }
  // The pass begins and ends even when Draw returns early for an empty rectangle, so whatever the
  // pass does to its target at its start still happens.
  BeginTargetPass(targets.empty() ? nullptr : targets.front());
  Draw(rect);
  gfx()->EndPass();
}

void FilterObject::UpdateTextures(const std::vector<Oryol::Id>& textures, const std::vector<Oryol::PooledPass*>&) {
  // The passes are ignored here; forwarding to the virtual one-argument form lets a subclass
  // override just that one.
  UpdateTextures(textures);
}

void FilterObject::UpdateTextures(const std::vector<Oryol::Id>& textures) {
  if (!textures.empty()) SetInputTexture(textures.front());
}

void FilterResourceLabel::Begin(Oryol::AppContext* context) {
  // Must precede the change of context_, since the old label is destroyed through the old context.
  Release();
  o_assert(context);
  context_ = context;
  context_->gfx()->PushResourceLabel();
}

// Needs a preceding Begin, which sets context_. Until End runs, label_ stays Invalid and IsSet
// reports false.
void FilterResourceLabel::End() { label_ = context_->gfx()->PopResourceLabel(); }

void FilterResourceLabel::Release() {
  if (label_ != Oryol::ResourceLabels::Invalid && context_ != nullptr) context_->gfx()->DestroyResources(label_);
  label_ = Oryol::ResourceLabels::Invalid;
  context_ = nullptr;
}

void ApplyFilterBlock(Oryol::Gfx* gfx, Oryol::ShaderStage::Code stage, int slot, const char* blockName,
                      const float* values, int vec4Count) {
  // The hash is derived from the block's name and size, so both must agree with the program's row:
  // a block {"FSParams", 2} needs vec4Count 2 and 8 floats in values, 32 bytes.
  const uint32_t hash = programs::LayoutHash(programs::BlockMemberText({blockName, vec4Count}));
  gfx->ApplyUniformBlock(stage, slot, hash, values, vec4Count * 16);
}

}  // namespace orxrender
