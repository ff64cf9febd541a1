/*
 * Draws a sphere whose texture look-up comes from maps that are renewed as frames arrive.
 * SetupResources makes the mesh, pipelines, map textures and stitcher; UpdateMediaTextures then
 * binds the frame, stitches, uploads and binds the maps, and PrepareRender sends the matrices for
 * the draw. The image layout selects one of two program families, and the same index selects the
 * texture count and the uniform copies.
 */
#include "RenderObject/Fisheye/DynamicStitchDoubleFisheyeRenderObject.h"

#include "Base/MediaTexture.h"
#include "Engine/Base/Camera.h"
#include "Gfx/Gfx.h"
#include "RenderObject/Programs/RenderPrograms.h"
#include "Util/GeometryBuilder.h"
#include "llog/llog.h"

namespace orxrender {

namespace {

using Oryol::ShaderStage;

// Called in the constructor's initialiser list, so a missing model fails before the base class is
// constructed from the record.
const FisheyeObjectParams& checkedParams(const FisheyeObjectParams& params) {
  CHECK(nullptr != params.fisheyeModel) << "nullptr != sphereSetup.fisheyeModel";
  return params;
}

}  // namespace

// Outside the unnamed namespace because the flat stitch object builds its grid and pipeline with
// the same layout.
Oryol::VertexLayout DynamicStitchLayout() {
  Oryol::VertexLayout layout;
  layout.Add(Oryol::VertexAttr::Position, Oryol::VertexFormat::Float3);
  layout.Add(Oryol::VertexAttr::TexCoord0, Oryol::VertexFormat::Float2);
  return layout;
}

DynamicStatichDoubleFisheyeRenderObject::DynamicStatichDoubleFisheyeRenderObject(const FisheyeObjectParams& params,
                                                                                 const std::string& name)
    : FisheyeRenderObject(checkedParams(params), name) {
  maps_.settings.dynamicStitchType = 3;
}

// The graphics interface is asked for only while there is a context; otherwise the maps are
// released with a null one.
DynamicStatichDoubleFisheyeRenderObject::~DynamicStatichDoubleFisheyeRenderObject() {
  maps_.Release(Context() != nullptr ? gfx() : nullptr);
}

// Index 1 is for two separate lens images, 0 for every other layout. It is worked out anew at each
// use, while the vertex block's map size is written only for the family current at setup, so the
// layout has to stay the same afterwards.
int DynamicStatichDoubleFisheyeRenderObject::family() const {
  return params_.imageLayout == ImageLayout::RESPECTIVE_2_IMAGES ? 1 : 0;
}

int32_t DynamicStatichDoubleFisheyeRenderObject::TextureCount() { return family() == 1 ? 2 : 1; }

TextureRenderObject::ShaderSetupMap DynamicStatichDoubleFisheyeRenderObject::ShaderSetups() {
  if (family() == 1) {
    return {{"RGB", DynamicStitchDoubleFisheye2TextureRenderProgram::Setup()},
            {"NV12", DynamicStitchDoubleFisheye2TextureRenderProgram_NV12::Setup()},
            {"YUV", DynamicStitchDoubleFisheye2TextureRenderProgram_YUV::Setup()}};
  }
  return {{"RGB", DynamicStitchDoubleFisheyeRenderProgram::Setup()},
          {"NV12", DynamicStitchDoubleFisheyeRenderProgram_NV12::Setup()},
          {"YUV", DynamicStitchDoubleFisheyeRenderProgram_YUV::Setup()}};
}

int32_t DynamicStatichDoubleFisheyeRenderObject::SetupResources() {
  const Oryol::VertexLayout layout = DynamicStitchLayout();
  // The stack is taken as a count of grid lines, one more than the rows between them: 50 gives 49
  // rows. A stack of 0 or 1 still gives one row, so the mesh is not empty and the subtraction
  // cannot wrap round.
  const unsigned rows = params_.stack > 1 ? unsigned(params_.stack) - 1 : 1;
  drawState.Mesh[0] = gfx()->CreateResource(BuildEquiSphere(params_.radius, unsigned(params_.slice), rows, layout, 0,
                                                            ImageLayout(params_.imageLayout), glm::mat4(1.0f)));
  // Quads, not triangles: a slice of 100 and a stack of 50 give 100 * 49 = 4900.
  cellCount_ = params_.slice * int32_t(rows);
  Oryol::PipelineSetup pipeline;
  pipeline.Layouts[0] = layout;
  pipeline.PrimType = Oryol::PrimitiveType::Triangles;
  pipeline.DepthStencilState.DepthCmpFunc = Oryol::CompareFunc::LessEqual;
  pipeline.DepthStencilState.DepthWriteEnabled = true;
  pipeline.RasterizerState.CullFaceEnabled = true;
  pipeline.RasterizerState.CullFace = Oryol::Face::Back;
  pipeline.RasterizerState.SampleCount = gfx()->GfxSetup().SampleCount;
  pipeline.BlendState.DepthFormat = Oryol::PixelFormat::D16;
  pipeline.BlendColor = Oryol::PassColor(1.0f, 1.0f, 1.0f, 1.0f);
  pipeline.BlendState.BlendEnabled = false;
  SetupPipelineGroup(pipeline);

  maps_.CreateMapTextures(gfx(), params_.mapWidth, params_.mapHeight, params_);
  // The vertex block gets its map size here only; PrepareRender later changes just the matrix and
  // the colour switch in it.
  vsParams_[family()].map[0] = float(params_.mapWidth);
  vsParams_[family()].map[1] = float(params_.mapHeight);
  fsParams_[family()][0] = float(params_.mapWidth);
  fsParams_[family()][1] = float(params_.mapHeight);
  maps_.CreateStitcher(params_);
  maps_.CreateImageFusion(Context(), params_);
  return 0;
}

// Returns true only when this frame gave new maps. If the base class refuses the frame, it returns
// before any map is bound; if only the stitch or the upload fails, the maps are still bound but
// the result is false.
bool DynamicStatichDoubleFisheyeRenderObject::UpdateMediaTextures(const std::shared_ptr<FrameTextureData>& frame,
                                                                  double time) {
  if (!TextureRenderObject::UpdateMediaTextures(frame, time)) return false;
  StitchInfo info;
  // The frame's binding starts afresh; the map textures are bound whatever
  // this frame gives, so that a refused frame draws with the last maps.
  const bool updated =
      maps_.Stitch(*this, params_.dynamicVertex, frame, time, info) && maps_.UploadMaps(gfx(), info, frame);
  // Before the first maps: the plain stitch (and the fusion textures).
  if (!updated) maps_.UploadPlainMaps(gfx());
  // The first argument is the shader stage: 0 for the maps read per vertex, 1 for the alpha map,
  // which the fragment program needs to blend the lenses.
  BindTexture(0, "leftUVLookupMap", maps_.UvLookupTexture());
  BindTexture(1, "leftAlphaLookupMap", maps_.AlphaLookupTexture());
  BindTexture(0, "leftFusionMap", maps_.LeftFusionTexture());
  BindTexture(0, "rightFusionMap", maps_.RightFusionTexture());
  // Comes before the binding below, so that the texture bound is the one the update leaves behind.
  if (updated) maps_.UpdateColorAdjustMap(gfx());
  BindTexture(0, "colorAdjustMap", maps_.ColorAdjustTexture());
  return updated;
}

void DynamicStatichDoubleFisheyeRenderObject::PrepareRender(Oryol::Camera* camera, bool) {
  const glm::mat4 s = GetStabilizationMatrix();
  gfx()->ApplyDrawState(drawState);
  VSParams& vs = vsParams_[family()];
  // The stabilisation acts on the sphere first, then the content rotation. Here the geometry turns
  // and the maps stay as they are.
  vs.mvp = camera->GetProjectionMatrix() * camera->GetViewMatrix() * GetWorldMatrix() * contentRotation * s;
  // Written for each draw, so that switching the colour adjustment takes effect without a new
  // setup.
  vs.map[2] = maps_.settings.colorAdjustEnabled ? 1.0f : 0.0f;
  applyUniformBlock(ShaderStage::VertexShader, 0, &vs, int32_t(sizeof(VSParams)));
  std::array<float, 4>& fs = fsParams_[family()];
  fs[0] = float(params_.mapWidth);
  fs[1] = float(params_.mapHeight);
  applyUniformBlock(ShaderStage::FragmentShader, 1, fs.data(), int32_t(sizeof(fs)));
}

void DynamicStatichDoubleFisheyeRenderObject::ApplyTextureParams(const std::shared_ptr<MediaTexture>& texture) {
  if (!texture) return;
  // Kept per family, like the other blocks; without a texture the last values stay and nothing is
  // sent.
  TexFormatParams& block = texFormatParams_[family()];
  block = MakeTexFormatParams(*texture, GetFilteringBoxSize(texture->GetWidth(), texture->GetHeight()));
  // Slot 0 of the fragment stage in these programs (the fragment blocks are
  // "TexFormatParam" then "FSParam").
  applyUniformBlock(ShaderStage::FragmentShader, 0, &block, int32_t(sizeof(TexFormatParams)));
}

}  // namespace orxrender
