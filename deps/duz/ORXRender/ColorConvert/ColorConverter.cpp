/*
 * Keeps the parameters and engine context that concrete converters build on, and supplies the quad
 * helpers they draw with. A derived Init stores the context first, since gfx() asserts on it. The
 * mesh and pipeline helpers share one vertex layout, so their results fit together in a draw
 * state.
 */
#include "ColorConvert/ColorConverter.h"

#include <cstring>

#include "Core/Assertion.h"
#include "RenderObject/Programs/ProgramGenerator.h"

namespace orxrender {

ColorConverter::ColorConverter(int32_t outputFormat, int32_t inputTextureType, bool twoPlane,
                               const glm::mat4& matrix, float chromaOffset)
    : outputFormat_(outputFormat),
      inputTextureType_(inputTextureType),
      twoPlane_(twoPlane),
      matrix_(matrix),
      chromaOffset_(chromaOffset) {}

ColorConverter::~ColorConverter() = default;

// The pointer is not owned; derived destructors may still reach the graphics through it, so the
// context must outlive the converter.
void ColorConverter::Init(Oryol::AppContext* appContext) { appContext_ = appContext; }

Oryol::Gfx* ColorConverter::gfx() const {
  o_assert(this->appContext_);
  return appContext_->gfx();
}

namespace convert_detail {

using namespace Oryol;

void QuadVertices(float width, float height, float out[kQuadFloats]) {
  // Rows are x, y, u, v in strip order: left bottom, left top, right bottom, right top.
  const float v[kQuadFloats] = {-1, -1, 0, 0, -1, 1, 0, height, 1, -1, width, 0, 1, 1, width, height};
  std::memcpy(out, v, sizeof(v));
}

namespace {
VertexLayout quadLayout() {
  VertexLayout layout;
  layout.Add(VertexAttr::Position, VertexFormat::Float2);
  layout.Add(VertexAttr::TexCoord0, VertexFormat::Float2);
  return layout;
}
}  // namespace

Id CreateQuadMesh(Gfx* gfx, bool dynamic) {
  float vertices[kQuadFloats];
  // Coordinates of 0..1 suit normalised sampling; texel-addressed converters rewrite them for
  // their input size.
  QuadVertices(1.0f, 1.0f, vertices);
  MeshSetup ms = MeshSetup::FromData(dynamic ? Usage::Dynamic : Usage::Static);
  ms.Layout = quadLayout();
  ms.NumVertices = 4;
  ms.NumIndices = 0;
  ms.IndicesType = IndexType::None;
  ms.VertexDataOffset = 0;
  ms.AddPrimitiveGroup(PrimitiveGroup(0, 4));
  return gfx->CreateResource(ms, vertices, int32(sizeof(vertices)));
}

Id CreateQuadPipeline(Gfx* gfx, const Id& shader) {
  PipelineSetup ps = PipelineSetup::FromLayoutAndShader(quadLayout(), shader);
  ps.PrimType = PrimitiveType::TriangleStrip;
  ps.DepthStencilState.DepthWriteEnabled = false;
  // With depth writes off too, the quad neither depends on nor disturbs existing depth.
  ps.DepthStencilState.DepthCmpFunc = CompareFunc::Always;
  return gfx->CreateResource(ps);
}

uint32_t BlockHash(const char* name, int vec4Count) {
  return programs::LayoutHash(programs::BlockMemberText({name, vec4Count}));
}

}  // namespace convert_detail

}  // namespace orxrender
