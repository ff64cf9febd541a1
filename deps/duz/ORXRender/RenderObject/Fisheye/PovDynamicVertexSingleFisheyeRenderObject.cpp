/*
 * Draws the single-lens sphere in two steps: into an offscreen picture with the camera's 4:3
 * shape, then onto the target as a quad that reads that picture through a lookup grid.
 * OnBeforeRenderPass does the offscreen step and must run before Render, which only draws the
 * quad. The two are linked by offscreen_: whenever it is released and not obtained again, Render
 * draws nothing. The grid depends only on the four pass sizes, so it is rebuilt just when they
 * change.
 */
#include "RenderObject/Fisheye/PovDynamicVertexSingleFisheyeRenderObject.h"

#include <cmath>

#include <opencv2/core.hpp>

#include "Engine/Base/Camera.h"
#include "Gfx/Gfx.h"
#include "RenderObject/Programs/RenderPrograms.h"
#include "Util/GeometryBuilder.h"
#include "llog/llog.h"
#include "scale_map.h"

namespace orxrender {

namespace {

constexpr float kOutputAspect = 1.7777778f;  // 16:9
constexpr float kCameraAspect = 1.3333334f;  // 4:3
// At most one pass is held at a time, since the old one is recycled before the next is obtained.
constexpr int32_t kPassPoolCapacity = 2;

Oryol::VertexLayout quadLayout() {
  Oryol::VertexLayout layout;
  layout.Add(Oryol::VertexAttr::Position, Oryol::VertexFormat::Float3);
  layout.Add(Oryol::VertexAttr::TexCoord0, Oryol::VertexFormat::Float2);
  return layout;
}

}  // namespace

// Returns the size of the offscreen picture followed by that of the largest 16:9 area fitting in w
// x h. For 1920 x 1080 and an aspect of 4:3 the 16:9 area is the whole 1920 x 1080, and the
// offscreen picture keeps the width and becomes 1920 x 1440, taller than the target. An aspect
// wider than 16:9 would instead keep the height of the 16:9 area and widen the picture.
std::array<float, 4> PovPassSizes(float w, float h, float aspect) {
  float ow = w, oh = std::round(w / kOutputAspect);
  if (w / h >= kOutputAspect) {
    ow = std::round(h * kOutputAspect);
    oh = h;
  }
  float rw = w, rh = std::round(w / aspect);
  if (aspect > ow / oh) {
    rw = std::round(oh * aspect);
    rh = oh;
  }
  return {rw, rh, ow, oh};
}

PovDynamicVertexSingleFisheyeRenderObject::PovDynamicVertexSingleFisheyeRenderObject(const FisheyeObjectParams& params,
                                                                                     int32_t lensIndex)
    : DynamicVertexSingleFisheyeRenderObject(params, lensIndex, "DynamicVertexSingleFisheyeRenderObject") {}

PovDynamicVertexSingleFisheyeRenderObject::~PovDynamicVertexSingleFisheyeRenderObject() {
  // The pass has to go back before the pool that owns it is destroyed.
  releaseOffscreen();
  passPool_.reset();
}

void PovDynamicVertexSingleFisheyeRenderObject::releaseOffscreen() {
  if (passPool_ && offscreen_.pass.IsValid()) passPool_->Recycle(offscreen_);
  // Cleared even when there was nothing to recycle, because Render takes an invalid pass as the
  // sign to draw nothing.
  offscreen_ = Oryol::PooledPass();
}

int32_t PovDynamicVertexSingleFisheyeRenderObject::SetupResources() {
  const int32_t base = DynamicVertexSingleFisheyeRenderObject::SetupResources();
  // The base class reports success as 0, so other values are passed on before anything is created
  // here.
  if (base != 0) return base;
  // On a repeated setup the held pass must return to its old pool before the next line replaces
  // that pool.
  releaseOffscreen();
  passPool_ = std::make_unique<Oryol::RenderPassPool>(Context(), kPassPoolCapacity);
  Oryol::Gfx* g = gfx();
  const Oryol::VertexLayout layout = quadLayout();
  remapDrawState_.Mesh[0] = g->CreateResource(BuildPlane(1, 1, layout, glm::mat3(1.0f)));

  Oryol::PipelineSetup pipeline;
  pipeline.Layouts[0] = layout;
  pipeline.RasterizerState.SampleCount = g->GfxSetup().SampleCount;
  pipeline.DepthStencilState.DepthWriteEnabled = true;
  pipeline.BlendState.DepthFormat = Oryol::PixelFormat::D16;
  pipeline.BlendState.BlendEnabled = true;
  pipeline.BlendState.SrcFactorRGB = Oryol::BlendFactor::SrcAlpha;
  pipeline.BlendState.DstFactorRGB = Oryol::BlendFactor::OneMinusSrcAlpha;
  pipeline.BlendState.SrcFactorAlpha = Oryol::BlendFactor::SrcAlpha;
  pipeline.BlendState.DstFactorAlpha = Oryol::BlendFactor::OneMinusSrcAlpha;
  pipeline.Shader = g->CreateResource(Remap::Setup());
  if (!pipeline.Shader.IsValid()) {
    LLOG(ERROR) << "failed create remap shader";
    return -1;
  }
  remapDrawState_.Pipeline = g->CreateResource(pipeline);

  Oryol::TextureSetup grid = Oryol::TextureSetup::Empty2D(kGridWidth, kGridHeight, 1, Oryol::PixelFormat::RGBA32F,
                                                          Oryol::Usage::Dynamic, Oryol::TextureSetup());
  // Linear filtering of 32-bit float textures is optional in OpenGL ES; Nearest does without it.
  grid.Sampler.MinFilter = Oryol::TextureFilterMode::Nearest;
  grid.Sampler.MagFilter = Oryol::TextureFilterMode::Nearest;
  grid.Sampler.WrapU = Oryol::TextureWrapMode::ClampToEdge;
  grid.Sampler.WrapV = Oryol::TextureWrapMode::ClampToEdge;
  const Oryol::Id texID = g->CreateResource(grid);
  CHECK(texID.IsValid()) << "texID.IsValid()";
  gridTexture_ = texID;
  return 0;
}

void PovDynamicVertexSingleFisheyeRenderObject::OnBeforeRenderPass(Oryol::Camera* camera, const glm::vec4& rect) {
  TextureRenderObject::OnBeforeRenderPass(camera, rect);
  auto* perspectiveCam = dynamic_cast<Oryol::PerspectiveCamera*>(camera);
  CHECK(perspectiveCam != nullptr) << "perspectiveCam != nullptr";
  const float aspect = perspectiveCam->GetAspect();
  const int32_t mode = params_.pointOfView;
  // Only mode 1 with a camera aspect within 0.001 of 4:3 is drawn; other combinations release the
  // picture and return.
  if (!(std::fabs(aspect - kCameraAspect) <= 0.001f && mode == 1)) {
    // Once per (mode, aspect); the picture of an earlier frame is not shown.
    if (!refusalLogged_ || refusedMode_ != mode || refusedAspect_ != aspect) {
      LLOG(ERROR) << "pov mode: " << mode << " not support camera aspect: " << aspect;
      refusalLogged_ = true;
      refusedMode_ = mode;
      refusedAspect_ = aspect;
    }
    releaseOffscreen();
    return;
  }
  // Cleared on success, so a later refusal is logged again even if its mode and aspect are the
  // same as before.
  refusalLogged_ = false;
  if (!passPool_) return;
  const glm::vec4& viewport = PassViewport();
  const std::array<float, 4> sizes = PovPassSizes(viewport[2], viewport[3], aspect);
  const auto rw = static_cast<int32_t>(sizes[0]), rh = static_cast<int32_t>(sizes[1]);
  // A viewport of zero width ends here, before a pass of zero size could be requested.
  if (rw <= 0 || rh <= 0) {
    releaseOffscreen();
    return;
  }
  releaseOffscreen();
  offscreen_ = passPool_->Obtain(rw, rh, true, gfx()->GfxSetup().SampleCount > 1, Oryol::TextureWrapMode::ClampToEdge);

  Oryol::Gfx* g = gfx();
  g->BeginPass(offscreen_.pass, Oryol::PassAction::Clear(Oryol::PassColor(0, 0, 0, 1), 1.0f, 0));
  g->ApplyViewPort(0, 0, rw, rh);
  // The qualified call is needed: this class's own Render draws the remap quad and not the sphere.
  TextureRenderObject::Render(camera);
  g->EndPass();

  if (sizes == cachedSizes_) return;
  cachedSizes_ = sizes;
  rebuildGrid(sizes);
}

void PovDynamicVertexSingleFisheyeRenderObject::rebuildGrid(const std::array<float, 4>& sizes) {
  cv::Mat grid(kGridHeight, kGridWidth, CV_32FC2);
  const rir::Status err = rir::isp::MakeScaleMap(int32_t(sizes[0]), int32_t(sizes[1]), int32_t(sizes[2]),
                                                 int32_t(sizes[3]), grid);
  CHECK(err.ok()) << "err.ok()";
  // Four floats per cell to match RGBA32F. The fill with zeros matters for the last two channels,
  // which the loop leaves alone.
  gridData_.assign(size_t(kGridWidth) * size_t(kGridHeight) * 4, 0.0f);
  for (int32_t i = 0; i < kGridHeight; i++) {
    for (int32_t j = 0; j < kGridWidth; j++) {
      const cv::Vec2f& p = grid.at<cv::Vec2f>(i, j);
      float* texel = &gridData_[(size_t(i) * kGridWidth + size_t(j)) * 4];
      // Pixel positions become fractions of the offscreen picture, so in a 1920 x 1440 picture the
      // point (960, 720) is stored as (0.5, 0.5).
      texel[0] = p[0] / sizes[0];
      texel[1] = p[1] / sizes[1];
    }
  }
  Oryol::ImageDataLayout layout;
  layout.NumFaces = 1;
  layout.NumMipMaps = 1;
  layout.Sizes[0][0] = int32_t(gridData_.size() * sizeof(float));
  gfx()->UpdateTexture(gridTexture_, gridData_.data(), layout);
  gridBuilds_++;
}

// The camera is not used, because its view is already in the offscreen picture.
int32_t PovDynamicVertexSingleFisheyeRenderObject::Render(Oryol::Camera*) {
  if (!offscreen_.pass.IsValid() || !gridTexture_.IsValid()) return 0;
  remapDrawState_.FSTexture[1] = offscreen_.texture;
  remapDrawState_.FSTexture[0] = gridTexture_;
  Oryol::Gfx* g = gfx();
  g->ApplyDrawState(remapDrawState_);
  const Oryol::ShaderSetup setup = Remap::Setup();
  const auto hash = [&](Oryol::ShaderStage::Code stage) {
    const int32_t index = setup.UniformBlockIndex(stage, 0);
    // A stage without a block in slot 0 gets the hash 0, which avoids looking up a layout with a
    // negative index.
    return index >= 0 ? setup.UniformBlockLayoutHash(index) : 0u;
  };
  g->ApplyUniformBlock(Oryol::ShaderStage::VertexShader, 0, hash(Oryol::ShaderStage::VertexShader), &quadMatrix_,
                       int32_t(sizeof(quadMatrix_)));
  g->ApplyUniformBlock(Oryol::ShaderStage::FragmentShader, 0, hash(Oryol::ShaderStage::FragmentShader),
                       gridSizeBlock_.data(), int32_t(sizeof(gridSizeBlock_)));
  g->Draw(0, 1);
  return 0;
}

}  // namespace orxrender
