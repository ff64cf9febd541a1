/*
 * Turns a media file's decoded pictures into rendered output samples. build() takes a file, makes
 * the off-screen renderer and a frame source, chooses a render model and runs the settings
 * handlers once. render() then takes in a frame group, applies settings that changed since the
 * last call, and draws the current picture into the caller's sample. The handlers share `file` and
 * the renderer's root model, so they need a build() that got that far. release() drops what
 * belongs to the file but keeps the OpenGL environment for the next build; releaseAll() drops that
 * too.
 */
#include "RenderContext.h"

#include <cmath>

#include "Base/CorvanaCamera.h"
#include "Base/MediaTexture.h"
#include "Base/MediaTextureGroup.h"
#include "Engine/Offscreen/OffscreenEnv.h"
#include "ObjectTable.h"
#include "RenderChoices.h"
#include "RenderModel/CompositeRenderModel.h"
#include "RenderModel/Features/StabilizerFeature.h"
#include "RenderModel/PlaneRenderModels.h"
#include "RenderModel/RenderModelFactory.h"
#include "RenderModel/SphereRenderModel.h"
#include "Renderer/OffscreenRender.h"
#include "Renderer/SceneRenderer.h"
#include "Source/Asset.h"
#include "Source/ImageAsset.h"
#include "Source/ImageAssetSource.h"
#include "Source/SequenceSource.h"
#include "Stabilization/SequenceStabilizer.h"
#include "Stabilization/Stabilizer.h"
#include "Util/CameraController.h"
#include "Util/SphereViewMode.h"
#include "av_toolbox/media_sample.h"
#include "files/FileObject.h"
#include "helpers.h"
#include "llog/llog.h"

namespace cormedia {

namespace {

using orxrender::ImageLayout;
using orxrender::RenderModelType;

constexpr double kPi = 3.14159265358979323846;

// Every sub-model of a composite model, or the model itself.
template <typename Fn>
void ForEachModel(orxrender::RenderModel* model, Fn fn) {
  if (!model) return;
  if (auto* composite = model->AsCompositeRenderModel()) {
    // Goes one level down only. A sub-model pointer is passed on even when it is null, so `fn` has
    // to cope with null.
    for (auto& sub : composite->GetSetup().subModels) fn(sub.model.get());
  } else {
    fn(model);
  }
}

// The view of a sphere under its controller's lock: `mode` as the view,
// its pose and field of view taken.
void ApplyViewMode(orxrender::SphereRenderModel& sphere, const orxrender::SphereViewMode& mode) {
  auto* controller = dynamic_cast<orxrender::CameraController*>(sphere.GetCameraController().get());
  // Also covers a sphere without a controller, since a dynamic_cast of null yields null; the view
  // is then left alone.
  if (!controller) return;
  controller->Lock();
  // The mode goes in first, then the pose and field of view taken from it. One lock spans the
  // three calls, so another holder of the lock does not meet a half-changed view.
  controller->SetViewMode(mode, false);
  controller->SetPose(mode.GetPose());
  controller->SetFov(mode.GetFov());
  controller->Unlock();
}

// True when every picture of the group is one RGB(A) texture.
bool AllRgb(const orxrender::MediaTextureGroup& group) {
  for (const auto& texture : group.GetMediaTextures()) {
    // Null entries are passed over, so an empty group counts as RGB and is not converted.
    if (texture && texture->GetFormatName() != "RGB") return false;
  }
  return true;
}

}  // namespace

RenderContext::RenderContext() = default;

RenderContext::~RenderContext() = default;

std::shared_ptr<orxrender::RenderModel> RenderContext::model() const {
  // Null before a build and after release(), and also when the chosen model was none.
  return offscreenRender ? offscreenRender->GetRootRenderModel() : nullptr;
}

MediaSettings RenderContext::requested() const {
  // The requested settings win, then the applied ones, then the defaults. Falling back to the
  // applied ones means render() finds no difference and runs no handler.
  if (file && file->getRequestedSettings()) return *file->getRequestedSettings();
  if (file && file->getAppliedSettings()) return *file->getAppliedSettings();
  return MediaSettings{};
}

std::string RenderContext::cropOffset() const { return file->renderOffset(); }

bool RenderContext::build(const std::shared_ptr<FileObject>& target) {
  // The old file is let go before the new one is checked, so a failed build leaves the context
  // empty rather than still showing the previous file.
  release();
  if (!target || !target->getMediaInfo() || !target->getMediaAttributes() || !target->getAppliedSettings()) {
    return false;
  }
  // Made on the first build and reused by later ones, because release() does not drop it.
  if (!offscreenEnv) offscreenEnv = std::make_shared<Oryol::OffscreenEnv>();
  if (!offscreenEnv->IsValid()) {
    LLOG(ERROR) << "no off-screen OpenGL context, frames are not rendered";
    return false;
  }
  // Set before anything else is made: cropOffset(), requested() and the handlers below all read
  // it.
  file = target;
  const MediaInfo& info = *file->getMediaInfo();
  const MediaAttributes& attributes = *file->getMediaAttributes();
  const MediaSettings& applied = *file->getAppliedSettings();
  const auto& asset = file->getAsset();
  const auto& stabilizer = file->getStabilizer();
  if (info.width <= 0 || info.height <= 0) {
    LLOG(ERROR) << "no output size for " << (file->getPaths().empty() ? "" : file->getPaths().front());
    file.reset();
    return false;
  }

  offscreenRender = std::make_shared<orxrender::OffscreenRender>(info.width, info.height, true);
  offscreenRender->SetClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  offscreenRender->Init(offscreenEnv->GetAppContext(), file->cudaContext());

  // Videos are fed through a SequenceSource by render(), while an image source already has its
  // asset. A still whose asset is no ImageAsset gets no source, and render() then returns false.
  if (attributes.is_video) {
    frameSource = std::make_shared<orxrender::SequenceSource>(false);
  } else if (auto image = std::dynamic_pointer_cast<orxrender::ImageAsset>(asset)) {
    frameSource = std::make_shared<orxrender::ImageAssetSource>(image);
  }
  if (frameSource) {
    frameSource->appContext = offscreenEnv->GetAppContext();
    frameSource->Init();
  }

  const std::string offset = cropOffset();
  LLOG(INFO) << "Crop offset: " << offset << "media info width: " << info.width << "media info height: " << info.height
             << ", File: " << (file->getPaths().empty() ? "" : file->getPaths().front());
  imageLayout = file->isDualFile() ? ImageLayout::RESPECTIVE_2_IMAGES : ImageLayout::HORIZONTAL_MERGED;
  RenderModelType type(RenderModelType::PLANE_STITCHING);
  // The offset has to be in the type before GetFisheyeModel() is asked below, as the lens model is
  // derived from it.
  type.SetOffset(offset);
  type.SetImageLayout(ImageLayout(imageLayout));
  type = WithMediaObjects(type);
  // A video's vertices are turned by the gyro at the moment their part of
  // the frame was read out, as the export turns them (but on the Plover's
  // and the Kestrels' files and a Heron's bullet time).
  const orxrender::CorvanaCamera* camera = asset ? asset->GetCamera() : nullptr;
  // Without an asset `camera` is null and differs from the address of kHeronCamera, so the last
  // test stops before it would reach through `asset`.
  type.SetDynamicVertex(attributes.is_video && camera != &orxrender::kPloverCamera &&
                        camera != &orxrender::kKestrelCamera && camera != &orxrender::kKestrelSCamera &&
                        !(camera == &orxrender::kHeronCamera && asset->IsBulletTime()));

  // An offset from which no fisheye model can be made counts as empty too, which leads to the flat
  // picture.
  const bool lensOffsetEmpty = !asset || asset->GetOffset().empty() || !type.GetFisheyeModel();
  // A denominator of 0 gives a rate of 0, so such a video does not count as fast. 30000 / 1001
  // gives about 29.97, and exactly 90 is still not above 90.
  const double fps = info.fps_den != 0 ? static_cast<double>(info.fps_num) / info.fps_den : 0.0;
  std::shared_ptr<orxrender::RenderModel> chosen;
  // Connects the stabiliser where there is one and the model has the feature; otherwise it quietly
  // does nothing, so the branches below need no checks of their own.
  const auto wire = [&](orxrender::RenderModel* model, bool enabled) {
    auto* feature = dynamic_cast<orxrender::StabilizerFeature*>(model);
    if (!feature || !stabilizer) return;
    feature->SetStabilizer(stabilizer);
    feature->SetStabilizerEnabled(enabled);
  };
  const RenderModelChoice choice = ChooseRenderModel(attributes, lensOffsetEmpty, attributes.is_video && fps > 90.0);
  // The library's fisheye objects draw RGB(A) frames only; the flat model's
  // objects draw the decoded planes themselves.
  rgbInput = choice != RenderModelChoice::Flat;
  switch (choice) {
    case RenderModelChoice::Flat:
      // Starts from a fresh PLANE type, so neither the lens offset nor the object table set above
      // applies, and no stabiliser is wired.
      chosen = std::make_shared<orxrender::PlaneRenderModel>(RenderModelType(RenderModelType::PLANE));
      break;
    case RenderModelChoice::PlaneStitching:
      chosen = std::make_shared<orxrender::PlaneStitchingRenderModel>(type);
      wire(chosen.get(), applied.enable_stabilization);
      break;
    case RenderModelChoice::BulletTime: {
      // Changes the prepared stitching type in place, so offset, table and dynamic-vertex choice
      // carry over to the sphere.
      type.SetType(RenderModelType::SPHERE_STITCHING);
      if (attributes.camera_type == 3) type.SetImageLayout(ImageLayout(ImageLayout::BULLET_TIME));
      auto sphere = std::make_shared<orxrender::SphereRenderModel>(type);
      wire(sphere.get(), applied.enable_stabilization);
      if (const auto& controller = sphere->GetCameraController()) {
        controller->Lock();
        // 1.0421360 radians is about 59.7 degrees.
        controller->SetFov(static_cast<float>(kBulletTimeFov));
        controller->SetDistance(static_cast<float>(kBulletTimeDistance));
        controller->Unlock();
      }
      chosen = sphere;
      break;
    }
    case RenderModelChoice::Stereo:
      // Passes false because the stabiliser is wired just below, from the applied settings. The
      // result may be null, which ForEachModel accepts.
      chosen = stereoModel(applied.projection_layout, false);
      ForEachModel(chosen.get(), [&](orxrender::RenderModel* sub) {
        wire(sub, applied.enable_stabilization && attributes.is_video);
      });
      break;
    case RenderModelChoice::Dewarp: {
      type.SetType(RenderModelType::SPHERE_FISHEYE_DEWARP);
      auto sphere = std::make_shared<orxrender::SphereRenderModel>(type);
      const ViewParams view = Helper::getViewParams(attributes.view_aspect);
      const auto ratio = Helper::getAspectRatio(attributes.view_aspect);
      // An aspect without positive numbers falls back to 16:9, which also keeps the division by
      // the width defined.
      const double width = ratio.first > 0 ? ratio.first : 16.0;
      const double height = ratio.second > 0 ? ratio.second : 9.0;
      const double vertical = VerticalFov(view[0], width, height);
      if (stabilizer && dynamic_cast<orxrender::StabilizerFeature*>(sphere.get())) {
        auto* sequence = dynamic_cast<orxrender::SequenceStabilizer*>(stabilizer.get());
        if (sequence && attributes.sub_media_type != 8) {
          // The gyro filter gets the same vertical field and the same view[3] as the view mode
          // below, so the three uses have to be changed together. Its ratio is height over width,
          // 0.5625 for 16:9.
          sequence->SetGyroFilterRenderFovAdjust(1.0, view[3], vertical, height / width, 1.0, 1.0);
        }
        wire(sphere.get(), applied.enable_stabilization);
      }
      orxrender::SphereViewMode mode(0.0f, static_cast<float>(vertical), view[3], static_cast<float>(-kPi / 2), view[2],
                                     view[5], static_cast<float>(kPi / 2), view[1], view[4], false);
      mode.SetType(orxrender::SphereViewMode::kCustomType);
      // The view starts with all three angles at zero; ApplyViewMode reads this pose back from the
      // mode, so it must be set before that call.
      mode.SetPose(orxrender::CameraPose(0.0f, 0.0f, 0.0f, view[3]));
      ApplyViewMode(*sphere, mode);
      chosen = sphere;
      break;
    }
    case RenderModelChoice::None:
      break;
  }
  // A null model is passed on as well; render() then finds no root and returns false.
  setRootModel(chosen);

  applyAccessory();
  // The branches above wired the applied settings; from here on the handlers work from
  // requested(), so wishes already made before the build take effect at once.
  applyStabilization(model().get(), false);
  applyDirection();
  // For source type 1 this builds the stereo model anew from the requested layout and puts it in
  // place of the one chosen above.
  applyStereoLayout();
  return true;
}

std::shared_ptr<orxrender::RenderModel> RenderContext::stereoModel(int32_t projectionLayout, bool wireStabilizer) {
  RenderModelType type(RenderModelType::PLANE_FISHEYE_DEWARP);
  type.SetOffset(cropOffset());
  // Without a lens model there is nothing to split into eyes, so both callers have to expect null.
  if (!type.GetFisheyeModel()) return nullptr;
  const StereoLayout layout = StereoLayoutOf(projectionLayout);
  auto model = orxrender::RenderModelFactory::CreateFisheye3DVRPanorama(
      type.GetFisheyeModel(), ImageLayout(imageLayout), false, layout.halfSphere ? 1 : 0,
      ImageLayout(layout.imageLayout), layout.rightEyeFirst);
  if (!model) return nullptr;
  // The `true` limits stabilisation to videos; a stereo still is wired with the feature switched
  // off.
  if (wireStabilizer) applyStabilization(model.get(), true);
  return model;
}

void RenderContext::setRootModel(const std::shared_ptr<orxrender::RenderModel>& root) {
  offscreenRender->SetRootRenderModel(root);
  // The eyes of a composite draw with the library's fisheye objects; a model
  // takes a new type only once the renderer has initialised it.
  if (auto* composite = root ? root->AsCompositeRenderModel() : nullptr) {
    for (auto& sub : composite->GetSetup().subModels) {
      // UpdateModel gets the sub-model's own type with just the table exchanged, so each eye keeps
      // its lens and layout.
      if (sub.model && sub.model->IsInited()) sub.model->UpdateModel(WithMediaObjects(sub.model->GetModelType()));
    }
  }
}

void RenderContext::applyAccessory() {
  const auto root = model();
  // A composite has no single offset to replace here; stereoModel() reads the crop offset when it
  // builds the eyes.
  if (!root || root->AsCompositeRenderModel()) return;
  RenderModelType type = root->GetModelType();
  if (!type.NeedsOffset()) return;
  // The type read from the model is a copy, so the new offset takes effect only through
  // UpdateModel.
  type.SetOffset(cropOffset());
  root->UpdateModel(type);
}

void RenderContext::applyStabilization(orxrender::RenderModel* root, bool requireVideo) {
  const auto& stabilizer = file->getStabilizer();
  const MediaAttributes& attributes = *file->getMediaAttributes();
  const MediaSettings settings = requested();
  if (!root || !stabilizer) return;
  // Used for the on/off switch, while the type below comes from the settings alone; a type of -1
  // leaves the stabiliser's current one.
  const bool enabled = settings.enable_stabilization && (!requireVideo || attributes.is_video);
  const int32_t type = StabilisationHandlerType(attributes, settings);
  switch (attributes.source_media_type) {
    case 0:
    case 2:
      // For source type 2 the handler type is -1, so the feature is switched but the stabilisation
      // type stays untouched.
      if (auto* feature = dynamic_cast<orxrender::StabilizerFeature*>(root)) {
        feature->SetStabilizerEnabled(enabled);
        if (enabled && type >= 0) stabilizer->SetStabType(type);
        feature->SetStabilizer(stabilizer);
      }
      break;
    case 1:
      // The eyes share one stabiliser, so setting the type again for the second eye repeats the
      // same value.
      ForEachModel(root, [&](orxrender::RenderModel* sub) {
        auto* feature = dynamic_cast<orxrender::StabilizerFeature*>(sub);
        if (!feature) return;
        feature->SetStabilizerEnabled(enabled);
        if (enabled && type >= 0) stabilizer->SetStabType(type);
        feature->SetStabilizer(stabilizer);
      });
      break;
    default:
      break;
  }
}

void RenderContext::applyDirection() {
  const auto& stabilizer = file->getStabilizer();
  if (!stabilizer) return;
  // Reads the type as applyStabilization may just have left it, which is why this handler runs
  // after that one.
  const int32_t current = stabilizer->GetStabType();
  const int32_t next = DirectionHandlerType(*file->getMediaAttributes(), requested(), true, current);
  if (next != current) stabilizer->SetStabType(next);
}

void RenderContext::applyStereoLayout() {
  if (file->getMediaAttributes()->source_media_type != 1 || !offscreenRender) return;
  auto stereo = stereoModel(requested().projection_layout, true);
  // When no new model can be made the current root stays in place.
  if (!stereo) return;
  setRootModel(stereo);
}

bool RenderContext::render(const std::shared_ptr<cor::VideoSampleGroup>& group,
                           const std::shared_ptr<cor::MediaSample>& sample) {
  if (!offscreenRender || !file) return false;
  // Only a sequence source takes the group; for a still the argument goes unused and the image
  // source supplies the picture.
  if (auto* sequence = dynamic_cast<orxrender::SequenceSource*>(frameSource.get())) sequence->PushFrameGroup(group);
  if (frameSource && frameSource->HasNewFrame()) frameSource->Update();

  // A reference into the file, so each field written below is remembered there and the next call
  // no longer lists it as changed. `wanted` is a copy and stays the same through the loop.
  MediaSettings& applied = *file->getAppliedSettings();
  const MediaSettings wanted = requested();
  for (const SettingField field : ChangedSettings(applied, wanted)) {
    switch (field) {
      case SettingField::Accessory:
        applyAccessory();
        applied.accessory = wanted.accessory;
        break;
      case SettingField::Stabilization:
        // Runs before the field is marked as applied; the handler takes its values from
        // requested(), not from `applied`.
        applyStabilization(model().get(), false);
        applied.enable_stabilization = wanted.enable_stabilization;
        break;
      case SettingField::Directional:
        applyDirection();
        applied.enable_directional = wanted.enable_directional;
        break;
      case SettingField::ProjectionLayout:
        applyStereoLayout();
        applied.projection_layout = wanted.projection_layout;
        break;
    }
  }
  // Carried to the dialog and back; rendering does not read them.
  applied.enable_dynamic_stitching = wanted.enable_dynamic_stitching;
  applied.enable_image_fusion = wanted.enable_image_fusion;
  applied.enable_drone_flag = wanted.enable_drone_flag;
  applied.dewarp_type = wanted.dewarp_type;

  const auto root = model();
  // Checked after the settings, so changes are taken over even on a call that has no picture to
  // draw yet.
  if (!root || !frameSource || !frameSource->GetFrameGroup()) return false;
  std::shared_ptr<orxrender::MediaTextureGroup> frames = frameSource->GetFrameGroup();
  // Converts only when the model needs RGB and some picture is not RGB already. The local pointer
  // is replaced, so the source keeps its own group.
  if (rgbInput && !AllRgb(*frames)) frames = offscreenRender->GetSceneRenderer()->ConvertMediaTextureGroup(frames);
  offscreenRender->UpdateFrameGroup(frames);
  return offscreenRender->RenderToSample(sample);
}

void RenderContext::release() {
  if (frameSource) {
    // The source is shut down first, then the root model is detached before the renderer that
    // draws it is shut down. `file` goes last, since the renderer was initialised with its
    // cudaContext().
    frameSource->Deinit();
    frameSource.reset();
  }
  if (offscreenRender) {
    offscreenRender->SetRootRenderModel(nullptr);
    offscreenRender->Deinit();
    offscreenRender.reset();
  }
  file.reset();
}

void RenderContext::releaseAll() {
  // The source and the renderer were initialised with the environment's app context, so they have
  // to go before it does.
  release();
  offscreenEnv.reset();
}

}  // namespace cormedia
