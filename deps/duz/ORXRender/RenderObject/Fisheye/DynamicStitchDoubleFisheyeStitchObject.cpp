/*
 * Draws the stitched panorama on a flat grid, with the fragment stage finding each pixel in the
 * look-up maps. The maps come either from the object's own stitcher or from a record handed in by
 * the caller, as chosen at construction. A pass format has to be set before SetupResources, and an
 * external record before the first frame update. After that, UpdateMediaTextures refreshes and
 * binds the maps and PrepareRender sends the rotation and the map size.
 */
#include "RenderObject/Fisheye/DynamicStitchDoubleFisheyeStitchObject.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/matrix.hpp>

#include "Engine/Base/Camera.h"
#include "Gfx/Gfx.h"
#include "RenderObject/Programs/RenderPrograms.h"
#include "Util/GeometryBuilder.h"
#include "llog/llog.h"

namespace orxrender {

namespace {

using Oryol::ShaderStage;

constexpr float kPi = 3.14159265358979323846f;

}  // namespace

DynamicStitchDoubleFisheyeStitchObject::DynamicStitchDoubleFisheyeStitchObject(const FisheyeObjectParams& params,
                                                                               const std::string& name,
                                                                               bool externalStitchInfo)
    : FisheyeRenderObject(params, name), externalStitchInfo_(externalStitchInfo) {}

// The maps are released first, with a null graphics interface if the context is gone, and then the
// record taken from the caller is reset.
DynamicStitchDoubleFisheyeStitchObject::~DynamicStitchDoubleFisheyeStitchObject() {
  maps_.Release(Context() != nullptr ? gfx() : nullptr);
  external_ = StitchInfo();
}

// The record stays in use for the following frames until another one is set. It is read only when
// the object was made for external stitch info.
void DynamicStitchDoubleFisheyeStitchObject::SetStitchInfo(const StitchInfo& info) { external_ = info; }

// The flag, not the values, marks the format as given, so a zero counts as a real setting. The
// values are turned into a pixel format code and a 32-bit sample count at setup with no range
// check, so they must be valid for the pass.
void DynamicStitchDoubleFisheyeStitchObject::SetPassFormat(int64_t depthFormat, int64_t sampleCount) {
  passDepthFormat_ = depthFormat;
  passSampleCount_ = sampleCount;
  passFormatSet_ = true;
}

// Selects programs, texture count and uniform copies alike, so these have to agree on one layout
// for the object's whole life.
int DynamicStitchDoubleFisheyeStitchObject::family() const {
  return params_.imageLayout == ImageLayout::RESPECTIVE_2_IMAGES ? 1 : 0;
}

int32_t DynamicStitchDoubleFisheyeStitchObject::TextureCount() { return family() == 1 ? 2 : 1; }

TextureRenderObject::ShaderSetupMap DynamicStitchDoubleFisheyeStitchObject::ShaderSetups() {
  if (family() == 1) {
    return {{"RGB", DynamicStitchDoubleFisheye2TextureStitchProgram::Setup()},
            {"NV12", DynamicStitchDoubleFisheye2TextureStitchProgram_NV12::Setup()},
            {"YUV", DynamicStitchDoubleFisheye2TextureStitchProgram_YUV::Setup()}};
  }
  return {{"RGB", DynamicStitchDoubleFisheyeStitchProgram::Setup()},
          {"NV12", DynamicStitchDoubleFisheyeStitchProgram_NV12::Setup()},
          {"YUV", DynamicStitchDoubleFisheyeStitchProgram_YUV::Setup()}};
}

// The grid takes the stack as its row count directly, where the sphere object uses one row fewer.
// Culling and depth testing are not set here and stay at the pipeline defaults.
int32_t DynamicStitchDoubleFisheyeStitchObject::SetupResources() {
  const Oryol::VertexLayout layout = DynamicStitchLayout();
  drawState.Mesh[0] =
      gfx()->CreateResource(BuildPlane(unsigned(params_.slice), params_.stack, layout, glm::mat3(1.0f)));
  Oryol::PipelineSetup pipeline;
  pipeline.Layouts[0] = layout;
  pipeline.PrimType = Oryol::PrimitiveType::Triangles;
  pipeline.BlendColor = Oryol::PassColor(1.0f, 1.0f, 1.0f, 1.0f);
  // The pass format is taken here once; a later SetPassFormat changes
  // nothing of the pipelines made now.
  if (passFormatSet_) {
    pipeline.BlendState.DepthFormat = Oryol::PixelFormat::Code(passDepthFormat_);
    pipeline.RasterizerState.SampleCount = int32_t(passSampleCount_);
  } else {
    pipeline.BlendState.DepthFormat = Oryol::PixelFormat::D16;
    pipeline.RasterizerState.SampleCount = gfx()->GfxSetup().SampleCount;
  }
  // Records what the pipelines were really made with, whether it came from the caller or from the
  // defaults. The values given to SetPassFormat may change later without affecting these.
  pipelineDepthFormat_ = int64_t(pipeline.BlendState.DepthFormat);
  pipelineSampleCount_ = int64_t(pipeline.RasterizerState.SampleCount);
  SetupPipelineGroup(pipeline);
  resourcesMade_ = true;

  maps_.CreateMapTextures(gfx(), params_.mapWidth, params_.mapHeight, params_);
  fsParams_[family()].map[0] = float(params_.mapWidth);
  fsParams_[family()].map[1] = float(params_.mapHeight);
  // The lens model is needed only to compute maps, so it is checked here and not in the
  // constructor. An object fed from outside gets no stitcher.
  if (!externalStitchInfo_) {
    CHECK(params_.fisheyeModel != nullptr) << "sphereSetup.fisheyeModel != nullptr";
    maps_.CreateStitcher(params_);
  }
  maps_.CreateImageFusion(Context(), params_);
  return 0;
}

bool DynamicStitchDoubleFisheyeStitchObject::UpdateMediaTextures(const std::shared_ptr<FrameTextureData>& frame,
                                                                 double time) {
  if (!TextureRenderObject::UpdateMediaTextures(frame, time)) return false;
  StitchInfo info;
  bool stitched = true;
  // In external mode both maps must be present at each update, and a missing one is a failed
  // check, not a refused frame. No stitching can fail there, so `stitched` stays true and only the
  // upload decides.
  if (externalStitchInfo_) {
    info = external_;
    CHECK(info.alphaMap != nullptr && info.uvMap != nullptr)
        << "stitchInfo.alphaMap != nullptr && stitchInfo.uvMap != nullptr";
  } else {
    stitched = maps_.Stitch(*this, params_.dynamicVertex, frame, time, info);
  }
  // The frame's binding starts afresh; the map textures are bound whatever
  // this frame gives, so that a refused frame draws with the last maps.
  const bool updated = stitched && maps_.UploadMaps(gfx(), info, frame);
  // Before the first maps: the plain stitch (and the fusion textures).
  if (!updated) maps_.UploadPlainMaps(gfx());
  // Everything goes to stage 1, the fragment stage, as the look-up is made per pixel here and not
  // per vertex as on the sphere.
  BindTexture(1, "leftUVLookupMap", maps_.UvLookupTexture());
  BindTexture(1, "leftAlphaLookupMap", maps_.AlphaLookupTexture());
  BindTexture(1, "leftFusionMap", maps_.LeftFusionTexture());
  BindTexture(1, "rightFusionMap", maps_.RightFusionTexture());
  // Runs only with new maps; otherwise the colour adjustment left from earlier frames is bound
  // again.
  if (updated) maps_.UpdateColorAdjustMap(gfx());
  BindTexture(1, "colorAdjustMap", maps_.ColorAdjustTexture());
  return updated;
}

// The sphere object turns its vertices by content * stabilisation; a flat image turns the look-up
// direction instead and so needs the inverse. The half turn about y is applied last: with both
// inputs identity, (0, 0, 1) becomes (0, 0, -1) and y is unchanged.
glm::mat4 DynamicStitchDoubleFisheyeStitchObject::SphereRotation(const glm::mat4& content,
                                                                 const glm::mat4& stabilization) {
  const glm::mat4 halfTurn = glm::rotate(glm::mat4(1.0f), kPi, glm::vec3(0.0f, 1.0f, 0.0f));
  return halfTurn * glm::inverse(content * stabilization);
}

void DynamicStitchDoubleFisheyeStitchObject::PrepareRender(Oryol::Camera* camera, bool) {
  const glm::mat4 s = GetStabilizationMatrix();
  gfx()->ApplyDrawState(drawState);
  VSParams& vs = vsParams_[family()];
  // No content rotation or stabilisation in this matrix: it only places the grid, and the turning
  // is left to the fragment block.
  vs.mvp = camera->GetProjectionMatrix() * camera->GetViewMatrix() * GetWorldMatrix();
  applyUniformBlock(ShaderStage::VertexShader, 0, &vs, int32_t(sizeof(VSParams)));
  // The whole block is filled again for each draw, so a changed rotation or colour switch shows at
  // the next one.
  FSParams& fs = fsParams_[family()];
  fs.rotation = SphereRotation(contentRotation, s);
  fs.map[0] = float(params_.mapWidth);
  fs.map[1] = float(params_.mapHeight);
  fs.map[2] = maps_.settings.colorAdjustEnabled ? 1.0f : 0.0f;
  applyUniformBlock(ShaderStage::FragmentShader, 0, &fs, int32_t(sizeof(FSParams)));
}

// The block passed in belongs to the current family, matching the programs that ShaderSetups
// chose.
void DynamicStitchDoubleFisheyeStitchObject::ApplyTextureParams(const std::shared_ptr<MediaTexture>& texture) {
  applyTexFormatBlock(texture, texFormatParams_[family()]);
}

}  // namespace orxrender
