/*
 * Turns a DrawSpec into one finished draw: a grid mesh and a pipeline are built from its layout
 * and shader, drawn into a target, and read back as a cv::Mat. The mesh and the pipeline must come
 * from the same spec, because both follow its vertex layout. DrawGrid expects the caller to have
 * begun the target's pass, and reading comes after that pass has ended. The target's floats flag
 * picks the pixel format both when it is created and when it is read. Two helpers for benchmarks
 * keep their values for the life of the process.
 */
#include "gl_draw_kit.h"

#include <cstdlib>
#include <cstring>

namespace orxrender_test {

using namespace Oryol;

namespace {

// Formats not listed count as four floats, so a layout must use plain float formats for the vertex
// data to match its byte size.
int floatsOf(VertexFormat::Code f) {
  switch (f) {
    case VertexFormat::Float: return 1;
    case VertexFormat::Float2: return 2;
    case VertexFormat::Float3: return 3;
    default: return 4;
  }
}

}  // namespace

void DefaultVertex(VertexAttr::Code attr, float u, float v, float* out) {
  switch (attr) {
    case VertexAttr::Position:
      out[0] = 2.0f * u - 1.0f;
      out[1] = 2.0f * v - 1.0f;
      out[2] = 0.0f;
      out[3] = 1.0f;
      break;
    case VertexAttr::Instance0:
    case VertexAttr::Instance1:
    case VertexAttr::Instance2: {
      // This relies on the three instance codes being consecutive. Instance1 gives column 1, so
      // (0, 1, 0, 0).
      const int column = attr - VertexAttr::Instance0;
      for (int i = 0; i < 4; i++) out[i] = i == column ? 1.0f : 0.0f;
      break;
    }
    default:
      out[0] = u;
      out[1] = v;
      out[2] = 0.0f;
      out[3] = 1.0f;
      break;
  }
}

Id CreateImageTexture(Gfx* gfx, const cv::Mat& image, bool linear, Usage::Code usage) {
  // The upload takes one unbroken block of bytes. A view into a larger image has gaps between its
  // rows, so it is refused; clone it first.
  if (!image.isContinuous()) return Id::InvalidId();
  PixelFormat::Code fmt = PixelFormat::RGBA8;
  switch (image.type()) {
    case CV_8UC1: fmt = PixelFormat::R8; break;
    case CV_8UC2: fmt = PixelFormat::RG8; break;
    case CV_8UC4: fmt = PixelFormat::RGBA8; break;
    case CV_32FC4: fmt = PixelFormat::RGBA32F; break;
    // Three-channel images end up here too and must be converted to four channels first.
    default: return Id::InvalidId();
  }
  TextureSetup ts = TextureSetup::FromPixelData2D(image.cols, image.rows, 1, fmt);
  const int bytes = int(image.total() * image.elemSize());
  ts.ImageData.Sizes[0][0] = bytes;
  ts.Sampler.WrapU = TextureWrapMode::ClampToEdge;
  ts.Sampler.WrapV = TextureWrapMode::ClampToEdge;
  ts.Sampler.MagFilter = linear ? TextureFilterMode::Linear : TextureFilterMode::Nearest;
  ts.Sampler.MinFilter = linear ? TextureFilterMode::Linear : TextureFilterMode::Nearest;
  ts.TextureUsage = usage;
  return gfx->CreateResource(ts, image.data, bytes);
}

Target CreateTarget(Gfx* gfx, int width, int height, bool floats) {
  Target t;
  t.width = width;
  t.height = height;
  t.floats = floats;
  // The texture must exist before the pass, which is set up from its id.
  t.texture = gfx->CreateResource(TextureSetup::RenderTarget2D(width, height, floats ? PixelFormat::RGBA32F
                                                                                   : PixelFormat::RGBA8));
  t.pass = gfx->CreateResource(PassSetup::From(t.texture));
  return t;
}

Id CreateGrid(Gfx* gfx, const DrawSpec& spec) {
  const VertexLayout& layout = spec.layout;
  const int cols = spec.gridColumns;
  const int rows = spec.gridRows;
  const int floatsPerVertex = layout.GetByteSize() / 4;
  std::vector<float> data;
  // A grid has one more line of vertices than cells each way: 2 by 1 cells need 3 * 2 = 6
  // vertices.
  data.reserve(size_t((cols + 1) * (rows + 1)) * floatsPerVertex);
  for (int r = 0; r <= rows; r++) {
    for (int c = 0; c <= cols; c++) {
      // Columns and rows must be at least 1, as zero would divide by zero. With 4 columns, c = 1
      // gives u = 0.25.
      const float u = float(c) / float(cols);
      const float v = float(r) / float(rows);
      for (int i = 0; i < layout.GetNumComponents(); i++) {
        const VertexLayout::Component& comp = layout.ComponentAt(i);
        // These values stand for whatever the vertex function leaves unwritten. It may write all
        // four floats, but only as many as the format holds are kept.
        float value[4] = {0, 0, 0, 1};
        spec.vertex(comp.GetAttr(), u, v, value);
        for (int k = 0; k < floatsOf(comp.GetFormat()); k++) data.push_back(value[k]);
      }
    }
  }
  std::vector<uint32_t> indices;
  for (int r = 0; r < rows; r++) {
    for (int c = 0; c < cols; c++) {
      // Vertices are numbered along the rows. With 2 columns, the cell at r = 1, c = 0 has corners
      // 3, 4, 6 and 7, giving triangles 3 4 7 and 3 7 6, which share a diagonal and run
      // counter-clockwise with v pointing up.
      const uint32_t i0 = uint32_t(r * (cols + 1) + c);
      const uint32_t i1 = i0 + 1;
      const uint32_t i2 = i0 + uint32_t(cols + 1);
      const uint32_t i3 = i2 + 1;
      indices.insert(indices.end(), {i0, i1, i3, i0, i3, i2});
    }
  }
  const int vbBytes = int(data.size() * sizeof(float));
  const int ibBytes = int(indices.size() * sizeof(uint32_t));
  // Vertices and indices travel in one block, vertices first, so the index offset equals vbBytes.
  // One cell with 24-byte vertices takes 96 + 24 = 120 bytes, with the indices at 96.
  std::vector<uint8_t> blob(size_t(vbBytes + ibBytes));
  std::memcpy(blob.data(), data.data(), size_t(vbBytes));
  std::memcpy(blob.data() + vbBytes, indices.data(), size_t(ibBytes));
  MeshSetup ms = MeshSetup::FromData();
  ms.Layout = layout;
  ms.NumVertices = (cols + 1) * (rows + 1);
  ms.NumIndices = int(indices.size());
  ms.IndicesType = IndexType::Index32;
  ms.VertexDataOffset = 0;
  ms.IndexDataOffset = vbBytes;
  ms.AddPrimitiveGroup(PrimitiveGroup(0, int(indices.size())));
  return gfx->CreateResource(ms, blob.data(), int(blob.size()));
}

Id CreatePipeline(Gfx* gfx, const DrawSpec& spec) {
  PipelineSetup ps = PipelineSetup::FromLayoutAndShader(spec.layout, spec.shader);
  // With no depth writes and a test that passes every time, the draw doesn't depend on depth left
  // in the target.
  ps.DepthStencilState.DepthWriteEnabled = false;
  ps.DepthStencilState.DepthCmpFunc = CompareFunc::Always;
  return gfx->CreateResource(ps);
}

void DrawGrid(Gfx* gfx, const Target& target, const DrawSpec& spec, Id mesh, Id pipeline) {
  DrawState ds;
  ds.Pipeline = pipeline;
  ds.Mesh[0] = mesh;
  // A texture's place in the vector is its slot, so the order must match the shader's slots.
  for (size_t i = 0; i < spec.vsTextures.size(); i++) ds.VSTexture[i] = spec.vsTextures[i];
  for (size_t i = 0; i < spec.fsTextures.size(); i++) ds.FSTexture[i] = spec.fsTextures[i];
  gfx->ApplyViewPort(0, 0, target.width, target.height, false);
  // The draw state comes before the uniform blocks, because those are applied to the shader of the
  // current pipeline.
  gfx->ApplyDrawState(ds);
  for (const BlockData& b : spec.blocks) {
    gfx->ApplyUniformBlock(b.stage, b.slot, 0, b.values.data(), int(b.values.size() * sizeof(float)));
  }
  // Group 0 is the single primitive group that CreateGrid adds, covering all indices.
  gfx->Draw(0);
}

cv::Mat ReadTarget(Gfx* gfx, const Target& target) {
  cv::Mat out(target.height, target.width, target.floats ? CV_32FC4 : CV_8UC4);
  gfx->ReadPixels(0, 0, target.width, target.height, target.floats ? PixelFormat::RGBA32F : PixelFormat::RGBA8,
                  out.data, target.pass);
  return out;
}

int BenchDriverThreads() {
  // The first call decides and later changes to the variable have no effect. atoi gives 0 for text
  // that isn't a number, so such a value, like zero or a negative one, is overwritten with 15.
  static const int n = [] {
    const char* given = std::getenv("LP_NUM_THREADS");
    if (given && std::atoi(given) > 0) return std::atoi(given);
    setenv("LP_NUM_THREADS", "15", 1);
    return 15;
  }();
  return n;
}

std::map<std::string, double>& BenchRates() {
  static std::map<std::string, double> r;
  return r;
}

}  // namespace orxrender_test
