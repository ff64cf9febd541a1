/*
 * Computes the uniform blocks of the geometric filters and builds the disc mesh. Setters only
 * store values; Draw adds what depends on the viewport and then calls FilterObject::Draw, so those
 * values must be written before that call. The ApplyUniforms methods upload the finished blocks,
 * whose last argument counts groups of four floats.
 */
#include "Filters/FilterObject/ShapeFilters.h"

#include <cmath>
#include <cstring>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "Filters/FilterObject/FilterPrograms.h"

namespace orxrender {

using Oryol::ShaderStage;

Transform3DFilter::Transform3DFilter() { SetTransform(glm::mat4(1.0f)); }

void Transform3DFilter::SetTransform(const glm::mat4& transform) {
  // glm stores matrices column by column, and the block keeps that order, so GetTransform can
  // rebuild the matrix without transposing.
  std::memcpy(params_, glm::value_ptr(transform), sizeof(params_));
}

glm::mat4 Transform3DFilter::GetTransform() const { return glm::make_mat4(params_); }

void Transform3DFilter::ApplyUniforms() {
  ApplyFilterBlock(gfx(), ShaderStage::VertexShader, 0, "VSParam", params_, 4);
}

Oryol::ShaderSetup Transform3DFilter::GetShaderSetup() { return Transform3DProgram::Setup(); }

void CutFilter::SetCutSize(int width, int height) {
  params_[0] = float(width);
  params_[1] = float(height);
}

void CutFilter::SetCutCenter(int x, int y) {
  params_[2] = float(x);
  params_[3] = float(y);
}

void CutFilter::SetSourceSize(int width, int height) {
  params_[4] = float(width);
  params_[5] = float(height);
}

// The upload is a separate copy, so the fallback below never overwrites the sizes and centre that
// were set, and Params still shows them.
void CutFilter::Draw(const FilterRect& rect) {
  params_[6] = rect.width;
  params_[7] = rect.height;
  std::memcpy(upload_, params_, sizeof(params_));
  if (params_[4] == 0.0f || params_[5] == 0.0f) {
    // No source size: the whole input over the viewport.
    const float copy[8] = {1, 1, 0.5f, 0.5f, 1, 1, 1, 1};
    std::memcpy(upload_, copy, sizeof(copy));
  }
  FilterObject::Draw(rect);
}

void CutFilter::ApplyUniforms() { ApplyFilterBlock(gfx(), ShaderStage::FragmentShader, 0, "FSParams", upload_, 2); }

Oryol::ShaderSetup CutFilter::GetShaderSetup() { return CutFilterProgram::Setup(); }

// Builds a triangle fan, vertex 0 at the centre and 1 to 64 on the rim, and creates the mesh and
// pipeline itself instead of calling the base method.
void CircleFilter::InitResources() {
  constexpr int kRim = 64;
  std::vector<float> vertices = {0, 0, 0, 0, 0};
  for (int i = 0; i < kRim; i++) {
    const double theta = i * 2.0 * M_PI / kRim;
    const float c = float(std::cos(theta)), s = float(std::sin(theta));
    // The position lies on the unit circle; the texture offset has radius 0.5 around 0, not around
    // the middle of the image.
    vertices.insert(vertices.end(), {c, s, 0.0f, 0.5f * c, 0.5f * s});
  }
  std::vector<uint16_t> indices;
  for (int j = 0; j < kRim; j++) {
    // The last triangle wraps to the first rim vertex: j = 63 gives (0, 64, 1).
    indices.insert(indices.end(), {uint16_t(0), uint16_t(j + 1), uint16_t(j + 1 == kRim ? 1 : j + 2)});
  }
  const int vertexBytes = int(vertices.size() * sizeof(float));
  const int indexBytes = int(indices.size() * sizeof(uint16_t));
  // Vertices and indices share one block: 65 x 5 floats take 1300 bytes, then 192 indices take
  // 384, so the indices start at byte 1300.
  std::vector<uint8_t> block(size_t(vertexBytes + indexBytes));
  std::memcpy(block.data(), vertices.data(), size_t(vertexBytes));
  std::memcpy(block.data() + vertexBytes, indices.data(), size_t(indexBytes));
  Oryol::MeshSetup mesh = Oryol::MeshSetup::FromData();
  mesh.Layout.Add(Oryol::VertexAttr::Position, Oryol::VertexFormat::Float3);
  mesh.Layout.Add(Oryol::VertexAttr::TexCoord0, Oryol::VertexFormat::Float2);
  mesh.NumVertices = kRim + 1;
  mesh.NumIndices = int(indices.size());
  mesh.IndicesType = Oryol::IndexType::Index16;
  mesh.AddPrimitiveGroup(Oryol::PrimitiveGroup(0, int(indices.size())));
  mesh.VertexDataOffset = 0;
  mesh.IndexDataOffset = vertexBytes;
  drawState_.Mesh[0] = gfx()->CreateResource(mesh, block.data(), int(block.size()));
  CreatePipeline(mesh.Layout);
}

void CircleFilter::Draw(const FilterRect& rect) {
  // The divisions by width and height below need a non-empty rectangle.
  if (IsEmpty(rect)) return;
  const float w = rect.width, h = rect.height;
  const glm::mat4 view = glm::lookAtRH(glm::vec3(0, 0, 1), glm::vec3(0, 0, 0), glm::vec3(0, 1, 0));
  const glm::mat4 projection = glm::orthoRH_NO(-w / 2, w / 2, -h / 2, h / 2, 0.01f, 10.0f);
  // The projection has its origin mid-viewport, so half the size is taken off: in 640 x 480 the
  // centre (0, 0) moves to (-320, -240), the bottom-left corner.
  const glm::mat4 model = glm::translate(glm::mat4(1.0f), glm::vec3(centre_.x - w / 2, centre_.y - h / 2, 0));
  const glm::mat4 mvp = projection * view * model;
  std::memcpy(params_, glm::value_ptr(mvp), 16 * sizeof(float));
  // The matrix fills floats 0 to 15 and these eight fill 16 to 23. The source centre becomes a
  // fraction of the viewport (320 of 640 gives 0.5), while both radii stay in pixels.
  const float rest[8] = {1 / w, 0, 0, 1 / h, sourceCentre_.x / w, sourceCentre_.y / h, sourceRadius_, radius_};
  std::memcpy(params_ + 16, rest, sizeof(rest));
  FilterObject::Draw(rect);
}

void CircleFilter::ApplyUniforms() { ApplyFilterBlock(gfx(), ShaderStage::VertexShader, 0, "VSParams", params_, 6); }

Oryol::ShaderSetup CircleFilter::GetShaderSetup() { return CircleFilterProgram::Setup(); }

void RoundedRectangleFilter::Draw(const FilterRect& rect) {
  // Floats 0 and 1 hold the corner radius and margin and are left alone here.
  params_[2] = rect.width;
  params_[3] = rect.height;
  FilterObject::Draw(rect);
}

void RoundedRectangleFilter::ApplyUniforms() {
  ApplyFilterBlock(gfx(), ShaderStage::FragmentShader, 0, "FSParams", params_, 1);
}

Oryol::ShaderSetup RoundedRectangleFilter::GetShaderSetup() { return RoundedRectangleProgram::Setup(); }

}  // namespace orxrender
