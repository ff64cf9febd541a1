// The render model of a prepared thumbnail task, reused while the footage,
// offset, view kind and square flag stay the same.
#include <QFileInfo>
#include <cfloat>
#include <cmath>

#include "RenderModel/CompositeRenderModel.h"
#include "RenderModel/Features/StabilizerFeature.h"
#include "RenderModel/PlaneRenderModels.h"
#include "RenderModel/SphereRenderModel.h"
#include "Renderer/OffscreenRender.h"
#include "Source/FisheyeResolve.h"
#include "Source/VideoAsset.h"
#include "Stabilization/SequenceStabilizer.h"
#include "Util/CameraController.h"
#include "Util/SphereViewMode.h"
#include "app/atelier_application.h"
#include "av_toolbox/media_sample.h"
#include "llog/llog.h"
#include "meta_data/metadata_cache.h"
#include "models/source_group.h"
#include "models/source_group_manager.h"
#include "project/render_model_builders.h"
#include "project/stabilizer_cache.h"
#include "thumbnail/async_thumbnail_service.h"
#include "utilities/helpers.h"
#include "utilities/presets.h"

namespace atelier {

namespace {

using orxrender::RenderModelType;

constexpr double kPi = 3.141592653589793;

// Sets mode, pose and field of view of a sphere model's camera under its lock.
void applyViewMode(orxrender::SphereRenderModel& sphere, const orxrender::SphereViewMode& mode) {
  const auto& base = sphere.GetCameraController();
  auto* controller = dynamic_cast<orxrender::CameraController*>(base.get());
  // A camera controller of another type keeps its own view.
  if (!controller) return;
  controller->Lock();
  controller->SetViewMode(mode, false);
  controller->SetPose(mode.GetPose());
  controller->SetFov(mode.GetFov());
  controller->Unlock();
}

// The cast asks whether this model supports stabilization at all. A model without the feature, or
// a null stabilizer, is passed over, so callers need not check either.
void attachStabilizer(orxrender::RenderModel* model, const std::shared_ptr<orxrender::Stabilizer>& stabilizer) {
  auto* feature = dynamic_cast<orxrender::StabilizerFeature*>(model);
  if (!feature || !stabilizer) return;
  feature->SetStabilizer(stabilizer);
  feature->SetStabilizerEnabled(true);
}

}  // namespace

void AsyncThumbnailService::applySquareViewMode(const std::shared_ptr<orxrender::RenderModel>& model) {
  auto* sphere = dynamic_cast<orxrender::SphereRenderModel*>(model.get());
  if (!sphere) return;
  // Angles are in radians: the view opens at 1.178 (67.5 degrees) and stays between 0.873 (50
  // degrees) and 2.443 (140 degrees). The argument order is that of the wide view's mode in
  // updateRenderModel(): opening, lowest, then highest values. The pose set next repeats the
  // distance of 1.8.
  orxrender::SphereViewMode mode(0.0f, 1.1780972f, 1.8f, -FLT_MAX, 0.8726646f, 0.01f, FLT_MAX, 2.4434609f, 1.8f,
                                 false);
  mode.SetPose(orxrender::CameraPose(0.0f, 0.0f, 0.0f, 1.8f));
  mode.SetType(2);
  applyViewMode(*sphere, mode);
}

// Runs after the task's preparation, which settles the offset, view kind and frames read here.
// Without frames the renderer's root model stays untouched.
void AsyncThumbnailService::updateRenderModel(const ThumbnailTask& task) {
  if (!task.frameGroup || !running_.load()) return;
  if (task.filePath == lastPath_ && task.offset == lastOffset_ && task.viewKind == lastViewKind_ &&
      task.square == lastSquare_) {
    // The same four values give the same model, so the one built last is handed to the renderer
    // again and the metadata and lens work below is skipped.
    render_->SetRootRenderModel(model_);
    return;
  }
  lastPath_ = task.filePath;
  lastOffset_ = task.offset;
  lastViewKind_ = task.viewKind;
  lastSquare_ = task.square;

  const AtelierApplication* app = AtelierApplication::instance();
  const std::shared_ptr<SourceGroup> group =
      app && app->sourceGroupManager() ? app->sourceGroupManager()->getSourceGroup(task.filePath) : nullptr;
  if (!group) return;
  QString name = task.filePath;
  // The task's path may name a source group rather than a file on disk; the group's first file
  // then supplies the metadata.
  if (!QFileInfo(name).isFile() && !group->paths().isEmpty()) name = group->paths().first();
  const std::shared_ptr<CorvaMetaData> metadata = MetadataCache::instance().getMetadata(name, false);
  const std::shared_ptr<orxrender::Asset> asset = metadata->GetAsset();
  const int mediaType = metadata->GetMediaType()->GetCode();
  const std::string camera = metadata->GetCameraType();

  std::shared_ptr<orxrender::Stabilizer> stabilizer;
  if (asset) stabilizer = StabilizerCache::createStabilizer(asset.get());
  if (stabilizer && mediaType == 1 && !metadata->IsBulletTime()) stabilizer->SetStabType(orxrender::kStill);
  // Footage types 4 and 10 are the ones whose picture preprocessGroup() takes from the group's
  // processed frame; the group's own stabilizer serves them only when the asset gave none.
  if (!stabilizer && (group->footageType() == 4 || group->footageType() == 10)) stabilizer = group->stabilizer();

  std::shared_ptr<orxrender::RenderModel> model;
  // An offset the lens tables cannot model (a lens type without a lens, a
  // radius of no size) draws the frame as it is: every fisheye model needs
  // the lenses.
  const auto fisheye =
      task.offset.empty() ? nullptr : ZedeVazurozaRer::Func::ResolveFisheyeModel(task.offset);
  if (!task.offset.empty() && !fisheye)
    LLOG(ERROR) << "AsyncThumbnailService: the lens offset of " << name.toLocal8Bit().constData()
                << " gives no lenses, the thumbnail shows the frame as it is";
  if (fisheye) {
    RenderModelType type(RenderModelType::AUTO);
    const bool heronBulletTime = metadata->IsBulletTime() && camera == "Corvana Heron";
    // Two or more samples, one per source stream, give layout 2, while a photo wrapped as a single
    // sample gives 0. The bullet-time case is tested first and gets 1 whatever the sample count.
    type.SetImageLayout(heronBulletTime ? 1 : (task.frameGroup->samples.size() >= 2 ? 2 : 0));
    type.SetFisheyeIndex(0);
    type.SetFisheyeModel(fisheye);
    const double orientation = metadata->GetOrientationAngle().toRadians();
    bool wideView = false;
    // The preparation may have replaced the requested kind: 2 for wide-angle footage, 3 for media
    // type 0, 1 for bullet time.
    switch (task.viewKind) {
      case 0:
        // A square tile looks into the stitched sphere through a fixed camera; any other shows the
        // stitched picture laid out flat.
        if (task.square != 0) {
          type.SetType(RenderModelType::SPHERE_STITCHING);
          model = std::make_shared<orxrender::SphereRenderModel>(type);
          applySquareViewMode(model);
        } else {
          type.SetType(RenderModelType::PLANE_STITCHING);
          model = std::make_shared<orxrender::PlaneStitchingRenderModel>(type);
        }
        break;
      case 1:
        type.SetType(RenderModelType::SPHERE_STITCHING);
        model = std::make_shared<orxrender::SphereRenderModel>(type);
        break;
      case 2:
        if (camera == "Corvana HeronR") {
          // Radians become whole degrees with the fraction cut off: 1.0 gives 57.
          type.SetPlaneRotationDegree(static_cast<int32_t>(orientation * 180.0 / kPi));
          if (!metadata->IsVideo()) {
            type.SetType(RenderModelType::PLANE);
            model = std::make_shared<orxrender::PlaneRenderModel>(type);
            // Leaves the switch with `wideView` still false, so this flat photo gets no sphere
            // camera. A video of the same camera goes on to the dewarping sphere below.
            break;
          }
        }
        type.SetType(RenderModelType::SPHERE_FISHEYE_DEWARP);
        model = std::make_shared<orxrender::SphereRenderModel>(type);
        wideView = true;
        break;
      case 3: {
        auto stereo = createStereoRenderModel(name.toLocal8Bit().toStdString(), fisheye, type.GetImageLayout(), 1,
                                              false);
        if (stereo && metadata->IsVideo() && stabilizer)
          for (auto& sub : stereo->GetSetup().subModels) attachStabilizer(sub.model.get(), stabilizer);
        model = stereo;
        break;
      }
      default:
        break;
    }
    if (wideView) {
      auto* sphere = dynamic_cast<orxrender::SphereRenderModel*>(model.get());
      ViewParams view = camera == "Corvana HeronR" && metadata->IsVideo()
                            ? metadata->GetDefaultViewParam(nullptr)
                            : getDefaultViewParams(metadata->GetCamera(), 7, 3);
      const std::pair<int, int> ratio = aspectRatioOf(7);
      // Must come before the two uses below, so that the stabilizer and the camera work with the
      // same converted field of view. Wide-angle footage keeps the preset's value.
      if (!metadata->IsWideAngle()) view.fov = util::Helpers::convertFov(static_cast<float>(view.fov), ratio);
      // Only a sequence stabilizer takes these view values, and only when the model can carry a
      // stabilizer.
      if (auto* sequence = dynamic_cast<orxrender::SequenceStabilizer*>(stabilizer.get());
          sequence && dynamic_cast<orxrender::StabilizerFeature*>(model.get()))
        sequence->SetGyroFilterRenderFovAdjust(1.0, view.distance, view.fov, 9.0 / 16.0, 1.0, 1.0);
      orxrender::SphereViewMode mode(0.0f, float(view.fov), float(view.distance), -5.939047e36f, float(view.minFov),
                                     float(view.minDistance), 5.939047e36f, float(view.maxFov),
                                     float(view.maxDistance), false);
      mode.SetType(orxrender::SphereViewMode::kCustomType);
      // The orientation goes into the pose in radians, unlike the plane rotation above, which
      // takes degrees.
      mode.SetPose(orxrender::CameraPose(0.0f, 0.0f, float(orientation), float(view.distance)));
      applyViewMode(*sphere, mode);
    }
    if (!model) model = model_;  // an unknown view kind keeps the current model
    // The model can still be null here, when the switch built none and no earlier task left one.
    if (model) attachStabilizer(model.get(), stabilizer);
  } else if (task.viewKind == 1) {
    // From here down there are no lenses, so the frame is drawn without fisheye stitching and no
    // stabilizer is attached. This sphere keeps the camera it was constructed with.
    RenderModelType type(RenderModelType::SPHERE_EQUIRECTANGULAR);
    type.SetImageLayout(0);
    model = std::make_shared<orxrender::SphereRenderModel>(type);
  } else if (mediaType == 3) {
    model = std::make_shared<orxrender::SphereRenderModel>(RenderModelType(RenderModelType::SPHERE_EQUIRECTANGULAR));
    // Media type 3 gets the fixed square camera whatever the task's square flag says.
    applySquareViewMode(model);
  } else {
    model = std::make_shared<orxrender::PlaneRenderModel>(RenderModelType(RenderModelType::PLANE));
  }
  // Kept for the early return above, which hands this model out again while the task's four values
  // stay the same.
  model_ = model;
  render_->SetRootRenderModel(model_);
}

}  // namespace atelier
