/*
 * Draws one lens of a frame through a lens map in two GPU passes and copies the result into host
 * memory. Init builds a scene with a single stitch object, two targets of the render size and a
 * plane for the reduction. Dewarp then hands the map, a constant weight map and the frame to the
 * stitch object, renders the scene into the first target, reduces that into a corner of the second
 * and reads the corner back. Dewarp uses what Init made without testing for it, so Init has to
 * come first.
 */
#include "Util/FisheyeGpuDewarp/FisheyeGpuDewarp.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "Core/AppContext.h"
#include "Media/FrameTextureData.h"
#include "RenderModel/RenderModelType.h"
#include "RenderObject/Fisheye/DynamicStitchDoubleFisheyeStitchObject.h"
#include "RenderObject/Programs/RenderPrograms.h"
#include "Util/GeometryBuilder.h"
#include "Util/TextureUtils.h"
#include "llog/llog.h"

namespace orxrender {

namespace {

constexpr int kFormatRgba8 = 13;
constexpr int kFormatFloat1 = 16;
constexpr int kRoleWeightMap = 2;

// Every texel gets the same weight, so one lens is chosen for the whole picture and no seam
// arises. A 200 x 100 map holds 20000 floats, or 80000 bytes; the byte count has to fit int32_t.
std::shared_ptr<ImageCPUData> constantWeightMap(int width, int height, float value) {
  const size_t count = size_t(width) * size_t(height);
  knife::WritableBufferRef bytes(int32_t(count * sizeof(float)));
  std::fill_n(reinterpret_cast<float*>(bytes.MutableData()), count, value);
  return std::make_shared<ImageCPUData>(knife::ReadOnlyBufferRef(std::move(bytes)), width, height, kFormatFloat1,
                                        kRoleWeightMap);
}

}  // namespace

// Width and height are raised separately, so the aspect ratio may change: an output of 600 x 100
// with a render size of 400 x 200 renders at 600 x 200.
FisheyeGpuDewarp::FisheyeGpuDewarp(int outputWidth, int outputHeight, int renderWidth, int renderHeight, int mapWidth,
                                   int mapHeight)
    : outputWidth_(outputWidth),
      outputHeight_(outputHeight),
      renderWidth_(std::max(renderWidth, outputWidth)),
      renderHeight_(std::max(renderHeight, outputHeight)),
      mapWidth_(mapWidth),
      mapHeight_(mapHeight) {
  if (renderWidth_ != renderWidth || renderHeight_ != renderHeight) {
    LLOG(INFO) << "fisheye dewarp: render size " << renderWidth << "x" << renderHeight << " raised to the output size "
               << renderWidth_ << "x" << renderHeight_;
  }
  scene_ = std::make_shared<Oryol::Scene>("Scene", glm::vec3(0.0f, 1.0f, 0.0f));
  camera_ = std::make_shared<Oryol::OrthographicCamera>();
  camera_->SetPosition(glm::vec3(0.0f, 0.0f, 1.0f));
}

FisheyeGpuDewarp::~FisheyeGpuDewarp() {
  // Stands ahead of the resets because dropping the members does not free what label_ covers; that
  // takes the DestroyResources call in Release.
  CHECK(!inited_) << "!inited_";
  stitchObject_.reset();
  weightMap0_.reset();
  weightMap1_.reset();
  camera_.reset();
  scene_.reset();
}

bool FisheyeGpuDewarp::Init(Oryol::AppContext* context, int twoTextures) {
  // The pointer is borrowed from the context and used again by Dewarp and Release, so it has to
  // stay valid until then.
  gfx_ = context->gfx();
  inited_ = true;
  // The plane-stitching orientation: half a turn about y.
  const glm::mat4 orientation = RenderModelType(RenderModelType::PLANE_STITCHING).GetFacingRotationMatrix(1);

  FisheyeObjectParams params;
  params.radius = 1.0f;
  params.useIcoSphere = false;
  params.slice = 100;
  params.stack = 50;
  params.icoSphereDivideLevel = 1;
  // twoTextures enters as a number: 0 gives layout 0 and 1 gives layout 2.
  params.imageLayout = uint8_t(2 * twoTextures);
  // No lens model is needed here, since the lens coordinates come from the map passed to each
  // Dewarp call.
  params.fisheyeModel = nullptr;
  params.dynamicVertex = true;
  params.modelRotation = glm::mat4(1.0f);
  params.mapWidth = mapWidth_;
  params.mapHeight = mapHeight_;
  params.stabilizationEnabled = true;
  params.dynamicStitchFlag = false;
  params.blendAngle = 0.10472f;
  params.hwaccelFlags = 15;
  params.pointOfView = 0;
  params.handleOptionCode = 0;
  params.handleOptionText.clear();

  stitchObject_ = std::make_shared<DynamicStitchDoubleFisheyeStitchObject>(params, "dewarp", true);
  stitchObject_->SetFixedFilteringBoxSize(-1.0f);
  stitchObject_->SetPassFormat(int64_t(Oryol::PixelFormat::None), 1);
  stitchObject_->SetMatrix(orientation);
  scene_->AddChild(stitchObject_);
  scene_->Init(context);

  // What is created between this push and the pop below carries one label, so Release can destroy
  // it with a single call.
  gfx_->PushResourceLabel();
  intermediateTexture_ = gfx_->CreateResource(Oryol::TextureSetup::RenderTarget2D(renderWidth_, renderHeight_));
  firstPass_ = gfx_->CreateResource(Oryol::PassSetup::From(intermediateTexture_));
  const Oryol::Id secondTexture = gfx_->CreateResource(Oryol::TextureSetup::RenderTarget2D(renderWidth_, renderHeight_));
  secondPass_ = gfx_->CreateResource(Oryol::PassSetup::From(secondTexture));

  weightMap0_ = constantWeightMap(mapWidth_, mapHeight_, 0.0f);
  weightMap1_ = constantWeightMap(mapWidth_, mapHeight_, 1.0f);

  const Oryol::ShaderSetup shaderSetup = ScaleDown::Setup();
  // A negative index means that the fragment shader has no uniform block in slot 0; the hash then
  // stays 0.
  const int32_t block = shaderSetup.UniformBlockIndex(Oryol::ShaderStage::FragmentShader, 0);
  scaleDownLayoutHash_ = block >= 0 ? shaderSetup.UniformBlockLayoutHash(block) : 0u;
  const Oryol::Id shader = gfx_->CreateResource(shaderSetup);
  const Oryol::VertexLayout& layout = shaderSetup.InputLayout();
  // A single cell with corners at -1 and 1 fills the viewport, and the identity matrix leaves its
  // texture coordinates running from 0 to 1.
  scaleDownState_.Mesh[0] = gfx_->CreateResource(BuildPlane(1, 1, layout, glm::mat3(1.0f)));
  Oryol::PipelineSetup pipeline = Oryol::PipelineSetup::FromLayoutAndShader(layout, shader);
  pipeline.PrimType = Oryol::PrimitiveType::Triangles;
  // The pass is set up from a colour texture alone, so the pipeline declares no depth format.
  pipeline.BlendState.DepthFormat = Oryol::PixelFormat::None;
  pipeline.RasterizerState.SampleCount = 1;
  scaleDownState_.Pipeline = gfx_->CreateResource(pipeline);

  // The sizes are fixed at construction, so the block is filled once: rendering 1000 x 500 for a
  // 200 x 100 output gives {1000, 500, 200, 100}.
  scaleDownParams_[0] = float(renderWidth_);
  scaleDownParams_[1] = float(renderHeight_);
  scaleDownParams_[2] = float(outputWidth_);
  scaleDownParams_[3] = float(outputHeight_);
  label_ = gfx_->PopResourceLabel();
  return true;
}

std::shared_ptr<ImageCPUData> FisheyeGpuDewarp::Dewarp(const std::shared_ptr<FrameTextureData>& frame,
                                                       const std::shared_ptr<ImageCPUData>& lensMap, int lensIndex) {
  StitchInfo info;
  info.uvMap = lensMap;
  info.alphaMap = lensIndex == 0 ? weightMap0_ : weightMap1_;
  stitchObject_->SetStitchInfo(info);
  stitchObject_->UpdateMediaTextures(frame, frame ? frame->GetSampleTime() : 0.0);

  const glm::vec4 viewport(0.0f, 0.0f, float(renderWidth_), float(renderHeight_));
  scene_->SetViewport(0, 0, renderWidth_, renderHeight_);
  // Runs before BeginPass, and its counterpart after EndPass, so whatever the scene prepares stays
  // out of the open pass.
  scene_->OnBeforeRenderPass(camera_.get(), viewport);
  gfx_->BeginPass(firstPass_);
  scene_->Render(camera_.get());
  gfx_->EndPass();
  scene_->OnAfterRenderPass(camera_.get());

  gfx_->BeginPass(secondPass_);
  // Confines the plane to the output-size corner that ReadPixels fetches, for example 200 x 100 of
  // a 1000 x 500 target.
  gfx_->ApplyViewPort(0, 0, outputWidth_, outputHeight_, false);
  // The first pass has to be over by now, because a texture cannot be sampled reliably while it is
  // being drawn into.
  scaleDownState_.FSTexture[0] = intermediateTexture_;
  gfx_->ApplyDrawState(scaleDownState_);
  gfx_->ApplyUniformBlock(Oryol::ShaderStage::FragmentShader, 0, scaleDownLayoutHash_, scaleDownParams_,
                          int32_t(sizeof(scaleDownParams_)));
  gfx_->Draw(0);
  gfx_->EndPass();

  knife::WritableBufferRef pixels(int32_t(size_t(outputWidth_) * size_t(outputHeight_) * 4));
  gfx_->ReadPixels(0, 0, outputWidth_, outputHeight_, Oryol::PixelFormat::RGBA8, pixels.MutableData(), secondPass_);
  return std::make_shared<ImageCPUData>(knife::ReadOnlyBufferRef(std::move(pixels)), outputWidth_, outputHeight_,
                                        kFormatRgba8, 0);
}

bool FisheyeGpuDewarp::Release() {
  // Also protects gfx_: before Init the label is Invalid and gfx_ is null, so the call is skipped.
  if (label_ != Oryol::ResourceLabels::Invalid) {
    gfx_->DestroyResources(label_);
    label_ = Oryol::ResourceLabels::Invalid;
  }
  // The scene lets go of the object, but stitchObject_ still holds it until the destructor or
  // another Init.
  scene_->RemoveAllChildren();
  inited_ = false;
  return true;
}

}  // namespace orxrender
