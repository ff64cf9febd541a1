/*
 * Draws lens frames into panoramas offscreen for the analyses. An init builds the renderer, the
 * frame source and a render model from the lens offset, a flat one in RenderBase and a sphere in
 * SphericalRender, and must succeed before frames are drawn. Each frame group is pushed into the
 * source, the source is updated, and the group it then holds is handed to the renderer. The
 * picture is read back into a caller's sample or as an OpenCV image. The camera setters act on the
 * sphere model only.
 */
#include "farsight/rendering/render_base.h"

#include <Engine/Offscreen/OffscreenEnv.h>
#include <RenderModel/Features/StabilizerFeature.h>
#include <RenderModel/PlaneRenderModels.h>
#include <RenderModel/RenderModelType.h>
#include <RenderModel/SphereRenderModel.h>
#include <Renderer/OffscreenRender.h>
#include <Source/FisheyeResolve.h>
#include <Source/SequenceSource.h>
#include <Stabilization/SequenceStabilizer.h>
#include <Util/BaseCameraController.h>
#include <av_toolbox/frame_util.h>
#include <av_toolbox/media_sample.h>
#include <exporter/MediaUnit.h>
#include <llog/llog.h>

#include <cstring>
#include <glm/gtc/quaternion.hpp>

extern "C" {
#include <libavutil/pixfmt.h>
}

namespace atelier {
namespace {

// Two files give one image for each lens; a single file holds both lens pictures side by side in
// one image.
orxrender::ImageLayout layoutFor(bool dualFile) {
  return dualFile ? orxrender::ImageLayout(orxrender::ImageLayout::RESPECTIVE_2_IMAGES)
                  : orxrender::ImageLayout(orxrender::ImageLayout::HORIZONTAL_MERGED);
}

void attachStabilizer(orxrender::RenderModel* model, const std::shared_ptr<orxrender::SequenceStabilizer>& stabilizer) {
  if (!stabilizer) return;
  // A model without the stabilizer feature is left unchanged, and no error is reported.
  if (auto* feature = dynamic_cast<orxrender::StabilizerFeature*>(model)) {
    feature->SetStabilizer(stabilizer);
    feature->SetStabilizerEnabled(true);
  }
}

}  // namespace

RenderBase::~RenderBase() {
  // The renderer goes first, since it was handed the source's frames and the render model. Deinit
  // is called explicitly because reset only drops this object's reference.
  if (offscreen_render_) {
    offscreen_render_->Deinit();
    offscreen_render_.reset();
  }
  if (source_) {
    source_->Deinit();
    source_.reset();
  }
  render_model_.reset();
  stabilizer_.reset();
}

bool RenderBase::initCommon(const Config& config, const std::shared_ptr<Oryol::OffscreenEnv>& env) {
  offset_ = config.offset;
  width_ = config.width;
  height_ = config.height;
  dual_file_ = config.dual_file;
  stabilizer_ = config.stabilizer;
  offscreen_env_ = env;
  if (!env || !env->IsValid()) {
    LLOG(ERROR) << "Failed to initialize analysis renderer, the offscreen environment is not valid!!!";
    return false;
  }
  // Created only once the environment is known to be valid, so after a failure here
  // offscreen_render_ is still null and the drawing methods return early.
  offscreen_render_ = std::make_shared<orxrender::OffscreenRender>(width_, height_, true);
  return true;
}

void RenderBase::createSource() {
  source_ = std::make_shared<orxrender::SequenceSource>(false);
  // Reads offscreen_env_, so initCommon must have succeeded before this is called.
  source_->appContext = offscreen_env_->GetAppContext();
  source_->Init();
}

bool RenderBase::init(const Config& config, const std::shared_ptr<Oryol::OffscreenEnv>& env) {
  if (!initCommon(config, env)) return false;
  offscreen_render_->SetClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  offscreen_render_->SetPreferOryolTextureReader(true);
  offscreen_render_->Init(offscreen_env_->GetAppContext(), nullptr);
  createSource();

  // An offset that cannot be resolved fails after the renderer and source were set up; the
  // destructor releases them.
  const auto fisheye = ZedeVazurozaRer::Func::ResolveFisheyeModel(offset_);
  if (!fisheye) {
    LLOG(ERROR) << "Failed to initialize analysis renderer, the offset cannot be resolved!!!";
    return false;
  }
  orxrender::RenderModelType type(orxrender::RenderModelType::PLANE_STITCHING);
  type.SetFisheyeModel(fisheye);
  type.SetDynamicVertex(true);
  type.SetImageLayout(layoutFor(dual_file_));
  render_model_ = std::make_shared<orxrender::PlaneStitchingRenderModel>(type);
  attachStabilizer(render_model_.get(), stabilizer_);
  offscreen_render_->SetRootRenderModel(render_model_);
  return true;
}

bool SphericalRender::init(const Config& config, const std::shared_ptr<Oryol::OffscreenEnv>& env) {
  if (!initCommon(config, env)) return false;
  offscreen_render_->Init(offscreen_env_->GetAppContext(), nullptr);
  const auto fisheye = ZedeVazurozaRer::Func::ResolveFisheyeModel(offset_);
  if (!fisheye) {
    LLOG(ERROR) << "Failed to initialize analysis renderer, the offset cannot be resolved!!!";
    return false;
  }
  const auto type = orxrender::RenderModelType::MakeSphereStitching(fisheye, true, layoutFor(dual_file_), 0);
  render_model_ = std::make_shared<orxrender::SphereRenderModel>(type);
  attachStabilizer(render_model_.get(), stabilizer_);
  offscreen_render_->SetRootRenderModel(render_model_);
  // Made last, unlike in the flat init: if the offset fails, source_ stays null, so updateFrame
  // does nothing and renderToSample returns false.
  createSource();
  return true;
}

void SphericalRender::setViewOrientation(const glm::mat4& rotation) {
  auto* sphere = dynamic_cast<orxrender::SphereRenderModel*>(render_model_.get());
  if (!sphere || !sphere->GetCameraController()) return;
  // The camera gets the inverse of the given rotation, normalised so that rounding in the
  // conversion leaves a unit quaternion.
  const glm::quat q = glm::normalize(glm::quat_cast(glm::inverse(rotation)));
  const auto& controller = sphere->GetCameraController();
  controller->RunLocked([&] { controller->SetOrientation(q); });
}

void SphericalRender::setCamera(float fov, float distance) {
  auto* sphere = dynamic_cast<orxrender::SphereRenderModel*>(render_model_.get());
  if (!sphere || !sphere->GetCameraController()) return;
  const auto& controller = sphere->GetCameraController();
  // Both values are set within one locked call, so code that takes the same lock cannot see the
  // new field of view with the old distance.
  controller->RunLocked([&] {
    controller->SetFov(fov);
    controller->SetDistance(distance);
  });
}

void RenderBase::updateFrame(const std::shared_ptr<cor::VideoSampleGroup>& group) {
  if (!source_ || !offscreen_render_) return;
  source_->PushFrameGroup(group);
  // Without a new frame the update is skipped, but the renderer is still given the group the
  // source holds.
  if (source_->HasNewFrame()) source_->Update();
  offscreen_render_->UpdateFrameGroup(source_->GetFrameGroup());
}

bool RenderBase::renderToSample(const std::shared_ptr<cor::MediaUnit>& unit,
                                const std::shared_ptr<cor::MediaSample>& sample) {
  if (!source_ || !offscreen_render_ || !unit) return false;
  source_->PushFrameGroup(std::make_shared<cor::VideoSampleGroup>(unit->samples,
                                                                  std::vector<std::shared_ptr<cor::MediaSample>>{}));
  // Stricter than updateFrame: without a new frame nothing is drawn, so the sample is not filled
  // with an earlier frame's picture and reported as this unit's.
  if (!source_->HasNewFrame()) return false;
  source_->Update();
  offscreen_render_->UpdateFrameGroup(source_->GetFrameGroup());
  return offscreen_render_->RenderToSample(sample);
}

cv::Mat RenderBase::renderToImage() {
  if (!offscreen_render_) return {};
  // One read-back buffer for the process: only analysis threads use it, one
  // analysis at a time; it follows the size of the renderer asking.
  static std::shared_ptr<cor::MediaSample> buffer;
  const int width = offscreen_render_->GetWidth();
  const int height = offscreen_render_->GetHeight();
  // The buffer is replaced when the size differs, so renderers of different sizes taking turns
  // allocate a new one at each switch.
  if (!buffer || !buffer->GetFrame() || buffer->GetFrame()->width != width || buffer->GetFrame()->height != height) {
    const auto frame = cor::NewVideoFrame(width, height, AV_PIX_FMT_RGBA, 32);
    if (!frame) return {};
    buffer = cor::NewMediaSampleWithFrame(frame);
  }
  if (!offscreen_render_->RenderToSample(buffer)) return {};
  const AVFrame* frame = buffer->GetFrame().get();
  // The image owns its pixels, so the next call can reuse the buffer without changing it. Channels
  // are in RGBA order, not OpenCV's usual BGRA.
  cv::Mat image(height, width, CV_8UC4);
  // Copied row by row because a frame row may be padded: 650 pixels take 2600 bytes, but with
  // 32-byte alignment the row occupies 2624.
  for (int row = 0; row < height; ++row)
    std::memcpy(image.ptr(row), frame->data[0] + static_cast<ptrdiff_t>(row) * frame->linesize[0],
                static_cast<size_t>(width) * 4);
  return image;
}

}  // namespace atelier
