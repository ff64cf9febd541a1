/*
 * Sets up and steers the render model that draws an export's source. Frame groups drive it:
 * OnSequenceSourceChanged takes the asset from a group's first sample, makes the stabiliser,
 * builds a model for the media layout and adds the logo and colour filters. That order matters,
 * because the builders attach the stabiliser and the decorations need a root model. Once these
 * steps have succeeded, further groups update the time and the camera. Two hooks report rendered
 * and discarded frames and set the motion-blur weight from them.
 */
#include "project/rendering/exporter_render_delegate.h"

#include <Base/CorvanaCamera.h>
#include <Filters/ColorAdjustment/ColorRestorationUnderWaterFilter.h>
#include <Filters/ColorAdjustment/HueliftFilter.h>
#include <Filters/FilterObject/MotionBlurFilters.h>
#include <Filters/FilterObject/ShapeFilters.h>
#include <RenderModel/Features/LogoFeature.h>
#include <RenderModel/Features/StabilizerFeature.h>
#include <RenderModel/CompositeRenderModel.h>
#include <RenderModel/PlaneRenderModels.h>
#include <RenderModel/RenderModelType.h>
#include <RenderModel/SphereRenderModel.h>
#include <Renderer/OffscreenRender.h>
#include <Source/Asset.h>
#include <Source/FisheyeResolve.h>
#include <Source/ImageAsset.h>
#include <Source/Source.h>
#include <Stabilization/Stabilizer.h>
#include <Stabilization/SequenceStabilizer.h>
#include <Util/BaseCameraController.h>
#include <Util/CameraController.h>
#include <Util/SphereViewMode.h>
#include <av_toolbox/media_sample.h>
#include <llog/llog.h>

#include <algorithm>
#include <cmath>
#include <typeinfo>

#include "meta_data/metadata_cache.h"
#include "meta_data/video_meta_data.h"
#include "models/project_settings.h"
#include "models/stitching_prefs.h"
#include "project/render_model_builders.h"
#include "project/rendering/export_model_setup.h"
#include "project/rendering/project_render_delegate.h"
#include "project/stabilizer_cache.h"
#include "utilities/helpers.h"
#include "utilities/presets.h"

namespace atelier {
namespace {

using orxrender::RenderModelType;

// Media layout codes of the camera metadata.
constexpr int kStereoMedia = 0;
constexpr int kPanoramaMedia = 1;
constexpr int kSphereMedia = 2;
constexpr int kEquirectangularMedia = 3;

constexpr double kPi = 3.14159265358979323846;
// Footage type of a static time-lapse recording.
constexpr int kStaticTimelapse = 8;
// "Ultra Wide+": 51 degrees, and with the frame-insertion border 0.715 rad.
constexpr float kUltraWideFov = 0.89011794f;
constexpr double kPaddedUltraWideFov = 0.715;

// SetMotionBlur finds the filters by these names, so they must equal what the filters' GetName
// answers.
constexpr const char* kMotionBlurName = "MotionBlurProFilter";
constexpr const char* kRoundedRectangleName = "RoundedRectangleFilter";

// Compares addresses, not contents: a match means the asset refers to the engine's own constant.
bool IsCamera(const orxrender::Asset& asset, const orxrender::CorvanaCamera& camera) {
  return asset.GetCamera() == &camera;
}

}  // namespace

ExporterRenderDelegate::ExporterRenderDelegate(std::shared_ptr<ProjectSource> source,
                                               std::shared_ptr<orxrender::OffscreenRender> render,
                                               std::shared_ptr<PersistentExportParam> param)
    : render_(std::move(render)), source_(std::move(source)), param_(std::move(param)) {
  // Without a record or metadata both members stay null, and the media layout then counts as -1 in
  // the later steps.
  if (param_) metadata_ = MetadataCache::instance().getMetadata(param_->filePath, true);
  if (metadata_) videoMetadata_ = metadata_->ToVideoMetaData();
}

ExporterRenderDelegate::~ExporterRenderDelegate() = default;

// A written frame ends a run of blended frames, so the next run starts again at full weight.
void ExporterRenderDelegate::OnFrameRendered() {
  if (!motionBlur_) return;
  blendWeight_ = 1.0;
  motionBlur_->SetWeight(1.0f);
}

void ExporterRenderDelegate::OnDiscardFrameRendered() {
  if (!motionBlur_) return;
  // After a written frame, discarded frames in a row give the weights 1/2, 1/3, 1/4: from 1/n, the
  // formula makes 1/(n + 1). These are the weights of a running mean, in which the newest of n
  // pictures counts 1/n and all of them end with equal shares.
  blendWeight_ = blendWeight_ / (blendWeight_ + 1.0);
  motionBlur_->SetWeight(static_cast<float>(blendWeight_));
}

void ExporterRenderDelegate::OnSequenceSourceChanged(orxrender::SequenceSource*,
                                                     const std::shared_ptr<cor::VideoSampleGroup>&,
                                                     const std::shared_ptr<cor::VideoSampleGroup>& current) {
  // A group without samples sets the time to 0 and ends here: nothing is built and the camera
  // stays where it is.
  if (!current || current->samples.empty()) {
    currentFrameTime_ = 0;
    return;
  }
  const std::shared_ptr<cor::MediaSampleMeta> meta = current->samples.front()->GetMeta();
  // Cut to whole milliseconds, so 33.9 becomes 33.
  currentFrameTime_ = static_cast<int64_t>(meta->sampleTime);
  currentSampleTime_ = currentFrameTime_;
  // The flag is not cleared here by later groups; the builders read it when they choose the image
  // layout.
  if (meta->imageLayout == 2) twoStreams_ = true;
  const auto extras = meta->extras;
  if (const auto it = extras.find("asset"); it != extras.end()) {
    // A value of another type is outside input here: it is logged by the
    // cast and counts as no asset.
    try {
      asset_ = cor::any_cast<std::shared_ptr<orxrender::Asset>>(it->second);
    } catch (const std::bad_cast&) {
      asset_.reset();
    }
  }
  // The plan turns its panorama itself.
  if (!stabilizer_ && !planPanorama_) PrepareStabilizer();
  // Stays open while UpdateRenderModel returns early, for instance without an asset, so the next
  // group tries again.
  if (!modelBuilt_) {
    // Must come before the build, because BuildStitchingModel reads the mode to choose between a
    // sphere and a plane.
    if (metadata_ && videoMetadata_ && metadata_->IsBulletTime()) panoViewMode_ = kSphereView;
    UpdateRenderModel();
  }
  if (!decorationsDone_) SetupDecorations();
  // Runs for every group with samples, after the build, so the first picture already has its view.
  UpdateCamera();
}

void ExporterRenderDelegate::PrepareStabilizer() {
  if (!asset_) return;
  // A HeronR panorama with the drone kit is stabilised as the project's
  // selfie choice says; the asset keeps its own answer afterwards.
  const int media = metadata_ && metadata_->GetMediaType() ? metadata_->GetMediaType()->GetCode() : -1;
  const bool heronRPanorama = IsCamera(*asset_, orxrender::kHeronRCamera) && media == 1;
  // Read before the override below, because this is the answer written back once the stabiliser is
  // made.
  const bool ownSelfie = heronRPanorama && asset_->IsSelfie();
  const auto project = param_ ? param_->projectSettings : nullptr;
  if (heronRPanorama && project && project->stitchingPrefs() && project->stitchingPrefs()->skykit) {
    const uint8_t selfie = project->stitchingPrefs()->is_selfie ? 1 : 0;
    asset_->SetExtraMetadata("is_selfie", extra_info::MetadataValue(selfie));
  }
  // The override has to be on the asset during this call; moving the call above it would make the
  // stabiliser without the project's choice.
  stabilizer_ = StabilizerCache::createStabilizer(asset_.get());
  // Also runs when nothing was overridden; the value is then the one the asset gave before.
  if (heronRPanorama) asset_->SetExtraMetadata("is_selfie", extra_info::MetadataValue(uint8_t(ownSelfie ? 1 : 0)));
  // Stabilisation kind 1 of the record is the FPV kind.
  if (param_ && param_->stabType == 1 && stabilizer_)
    if (orxrender::SequenceStabilizer* sequence = stabilizer_->AsSequenceStabilizer())
      sequence->SetStabType(orxrender::kFreeFootage);
}

// The sharpness filter is set up before the model becomes the root. A null model leaves the
// current root in place.
void ExporterRenderDelegate::InstallRenderModel(const std::shared_ptr<orxrender::RenderModel>& model) {
  if (!model) return;
  util::Helpers::setupSharpnessFilter(model);
  render_->SetRootRenderModel(model);
}

void ExporterRenderDelegate::AttachStabilizer(bool enable) {
  // The cast gives null for a missing root as well as for a model without the feature, so both
  // cases end quietly. The stabiliser is set before it is switched on or off.
  auto* feature = dynamic_cast<orxrender::StabilizerFeature*>(render_->GetRootRenderModel().get());
  if (!feature || !stabilizer_) return;
  feature->SetStabilizer(stabilizer_);
  feature->SetStabilizerEnabled(enable);
}

void ExporterRenderDelegate::UpdateRenderModel() {
  if (!asset_) {
    LLOG(INFO) << "Rendering asset is empty!";
    return;
  }
  RenderModelType type(RenderModelType::AUTO);
  // A root model that is already installed passes its type on as the starting point; otherwise the
  // type is AUTO.
  if (const auto root = render_->GetRootRenderModel()) type = root->GetModelType();
  const int media = metadata_ && metadata_->GetMediaType() ? metadata_->GetMediaType()->GetCode() : -1;
  const auto project = param_->projectSettings;
  const auto prefs = project ? project->stitchingPrefs() : nullptr;

  // Quill video above 90 frames per second goes to the flat model instead of the single-lens one;
  // exactly 90 does not.
  const bool quillHighRate = metadata_ && metadata_->GetCamera() == &orxrender::kQuillCamera && metadata_->IsVideo() &&
                             metadata_->GetFrameRate() > 90.0f;
  // The order of these tests decides. A plan panorama wins over every media layout and needs no
  // metadata, and the flat cases must come before the general tests for equirectangular and sphere
  // media, which would otherwise take them.
  if (planPanorama_) {
    BuildPlanPanoramaModel();
  } else if (media == 4 || (media == kEquirectangularMedia && !Reframed()) || (media == kSphereMedia && quillHighRate)) {
    BuildFlatModel(type, quillHighRate);
  } else if (media == kPanoramaMedia || media == kEquirectangularMedia) {
    BuildStitchingModel(type, media);
  } else if (media == kSphereMedia) {
    BuildSingleLensModel();
  } else if (media == kStereoMedia) {
    BuildStereoModel();
  } else {
    LLOG(ERROR) << "no camera metadata for the export's source " << param_->filePath.toStdString();
    return;
  }
  // Works on the root model's filter list, so it has to follow the builder that installs the
  // model.
  SetMotionBlur(prefs && prefs->motionBlur());
  modelBuilt_ = true;
}

void ExporterRenderDelegate::BuildFlatModel(orxrender::RenderModelType type, bool quillHighRate) {
  type.SetType(RenderModelType::PLANE);
  // The plane type is set first and then resolved for the asset, so the rotation below is applied
  // to the resolved type.
  type = orxrender::Source::ResolveRenderModelTypeForAsset(asset_.get(), type);
  if (metadata_->IsWideAngle() || quillHighRate) {
    const Angle angle = metadata_->GetOrientationAngle();
    // The rotation takes whole degrees: radians are converted first and the fraction is dropped,
    // so 12.7 degrees becomes 12.
    type.SetPlaneRotationDegree(static_cast<int>(angle.inDegrees ? angle.value : angle.value * 180.0 / kPi));
  }
  InstallRenderModel(std::make_shared<orxrender::PlaneRenderModel>(type));
}

void ExporterRenderDelegate::BuildPlanPanoramaModel() {
  // The flat panorama's model with an equirectangular picture in place of
  // the lenses: the same logo mesh and the same filters on the same plane.
  InstallRenderModel(std::make_shared<orxrender::PlaneStitchingRenderModel>(
      RenderModelType(RenderModelType::PLANE_EQUIRECTANGULAR)));
}

void ExporterRenderDelegate::BuildStitchingModel(orxrender::RenderModelType type, int media) {
  // Resolved from the lens offset that belongs to the mounted accessory. The result can be empty,
  // which is tested below once the type tells whether it needs an offset.
  type.SetFisheyeModel(ZedeVazurozaRer::Func::ResolveFisheyeModel(metadata_->GetOffset(param_->accessory)));
  if (media == kEquirectangularMedia) {
    type.SetType(RenderModelType::SPHERE_EQUIRECTANGULAR);
  } else {
    type.SetType(panoViewMode_ == kFlatPanorama ? RenderModelType::PLANE_STITCHING
                                                : RenderModelType::SPHERE_STITCHING);
  }
  if (type.NeedsOffset() && !type.GetFisheyeModel()) {
    // An offset the lens tables cannot model: the engine's own resolution,
    // which falls back to a flat model (with its E line), instead of a
    // stitching model without lenses.
    LLOG(ERROR) << "no fisheye model for the offset of " << param_->filePath.toStdString();
    type = orxrender::Source::ResolveRenderModelTypeForAsset(asset_.get(), type);
  }
  // Dynamic vertices are for video, with the three cameras named here left out.
  const bool dynamicVertex = asset_->IsVideo() && !IsCamera(*asset_, orxrender::kPloverCamera) &&
                             !IsCamera(*asset_, orxrender::kKestrelCamera) &&
                             !IsCamera(*asset_, orxrender::kKestrelSCamera);
  const bool heronBulletTime = IsCamera(*asset_, orxrender::kHeronCamera) && asset_->IsBulletTime();
  // The Heron's bullet time comes in layout 1 and without dynamic vertices;
  // lenses in streams of their own in layout 2.
  type.SetDynamicVertex(dynamicVertex && !heronBulletTime);
  type.SetImageLayout(orxrender::ImageLayout(heronBulletTime ? 1 : twoStreams_ ? 2 : 0));
  // This writes to the shared export record itself, so the call below and other holders of the
  // record see dynamic stitching switched off.
  if (heronBulletTime) param_->dynamicStitching = false;
  util::Helpers::setupDynamicStitching(type, param_->dynamicStitching, param_->accessory, param_->skykit,
                                       param_->imageFusion, true, true);
  InstallRenderModel(createRenderModel(type));
  // Must follow the installation, because AttachStabilizer looks at the renderer's root model.
  AttachStabilizer(param_->stabilization);
  // The directional lock selects kind 1, otherwise kind 0; bullet time keeps the kind its
  // stabiliser already has.
  if (stabilizer_ && !asset_->IsBulletTime()) stabilizer_->SetStabType(param_->directionalLock ? 1 : 0);
}

// Dewarp value 4 is fixed at 4:3 whatever the output's shape; other values take the output's
// aspect, adapted to the footage by TurnedAspect.
std::pair<int, int> ExporterRenderDelegate::OutputAspect(int dewarp) const {
  if (dewarp == 4) return {4, 3};
  return ProjectRenderDelegate::TurnedAspect(*metadata_, aspectRatioOf(param_->aspectType));
}

// Installs the model, settles the field of view and then gives it to the stabiliser and the
// camera. Two values are carried: `view.fov` is what the camera shows, and `fov` is what the
// stabiliser is told. They can differ for wide-angle footage and with slow-motion padding, so a
// change to one must not be copied blindly to the other.
void ExporterRenderDelegate::BuildSingleLensModel() {
  const auto project = param_->projectSettings;
  const int dewarp = ProjectRenderDelegate::DewarpValueOf(project);
  RenderModelType type(RenderModelType::SPHERE_FISHEYE_DEWARP);
  type.SetDynamicVertex(true);
  // "Ultra Wide+": the lens image fitted into the sphere (the descriptor
  // has no ultra-wide field of its own).
  if (dewarp == 4) type.SetContentModel(RenderModelType::SPHERE_FIT);
  const auto model = createRenderModel(orxrender::Source::ResolveRenderModelTypeForAsset(asset_.get(), type));
  InstallRenderModel(model);

  // Field of view: the project's view, converted for the output's aspect.
  const bool wide = metadata_->IsWideAngle();
  ViewParams view = metadata_->GetDefaultViewParam(project);
  double fov = view.fov;
  // Wide-angle footage keeps the angle of its view parameters; other footage has it converted to
  // the output's aspect.
  if (!wide) {
    fov = util::Helpers::convertFov(static_cast<float>(view.fov), aspectRatioOf(param_->aspectType));
    view.fov = fov;
  }
  const std::pair<int, int> aspect = OutputAspect(dewarp);
  // A static time-lapse keeps the angles from above, even with dewarp value 4.
  if (util::Helpers::getSubMediaType(param_->filePath) != kStaticTimelapse) {
    if (dewarp == 4) {
      fov = util::Helpers::convertFov(kUltraWideFov, aspect);
      view.fov = fov;
    } else if (wide) {
      fov = metadata_->GetOriginalVerticalFov(project).toRadians();
    }
  }
  if (param_->slowMotionPadding) {
    if (dewarp == 4) {
      fov = view.fov = kPaddedUltraWideFov;
    } else {
      // The picture is drawn larger by the border, so the camera has to see more for the part left
      // after the cut to keep its field. `fov` stays at the value before widening.
      view.fov = util::Helpers::widenFovForExtraRows(view.fov, param_->width, param_->height);
    }
  }
  if (auto* sequence = stabilizer_ ? stabilizer_->AsSequenceStabilizer() : nullptr) {
    // The fourth argument is height over width: an aspect of 4:3 gives 0.75.
    sequence->SetGyroFilterRenderFovAdjust(1.0, view.distance, fov, double(aspect.second) / double(aspect.first), 1.0,
                                           1.0);
    if (videoMetadata_ && (wide || IsCamera(*asset_, orxrender::kQuillCamera))) FeedExportFrameTimes(*sequence);
  }
  // Attached once the stabiliser has its field of view and frame times.
  AttachStabilizer(param_->stabilization);

  const auto sphere = std::dynamic_pointer_cast<orxrender::SphereRenderModel>(render_->GetRootRenderModel());
  if (!sphere || !sphere->GetCameraController()) return;
  auto controller = std::dynamic_pointer_cast<orxrender::CameraController>(sphere->GetCameraController());
  // The roll turns wide-angle footage upright by its recorded orientation; other footage starts at
  // 0.
  const double roll = wide ? metadata_->GetOrientationAngle().toRadians() : 0.0;
  // Mode and pose change under one lock, so other code that takes the lock cannot meet the new
  // mode with the old pose.
  sphere->GetCameraController()->RunLocked([&] {
    if (controller) {
      orxrender::SphereViewMode mode(0.0f, static_cast<float>(view.fov), static_cast<float>(view.distance),
                                     static_cast<float>(-kPi / 2), static_cast<float>(view.minFov),
                                     static_cast<float>(view.minDistance), static_cast<float>(kPi / 2),
                                     static_cast<float>(view.maxFov), static_cast<float>(view.maxDistance), false);
      mode.SetPose(orxrender::CameraPose(0.0f, 0.0f, static_cast<float>(roll), static_cast<float>(view.distance)));
      controller->SetViewMode(mode, false);
    }
    // Set on the controller as well as in the mode, because this call also reaches a controller
    // that is not a CameraController and skipped the block above.
    sphere->GetCameraController()->SetPose(
        orxrender::CameraPose(0.0f, 0.0f, static_cast<float>(roll), static_cast<float>(view.distance)));
  });
  ProjectRenderDelegate::ConfigureWideAngleCamera(sphere, stabilizer_, project, view, fov, aspect);
}

// Tells the stabiliser at which times the export's frames lie. A speed ramp calls for times
// computed from the trimmed range and the segments; without one the recording's own frame times
// are used.
void ExporterRenderDelegate::FeedExportFrameTimes(orxrender::SequenceStabilizer& sequence) {
  const std::vector<cor::ClipSpeedSegment> segments =
      source_ ? source_->exporterTimeScalesAt(0) : std::vector<cor::ClipSpeedSegment>{};
  // One segment off normal speed is enough. No segments, or segments all at 1.0, count as
  // unramped.
  const bool ramped = std::any_of(segments.begin(), segments.end(),
                                  [](const cor::ClipSpeedSegment& s) { return s.timeScale != 1.0; });
  if (ramped) {
    // The range is passed in whole milliseconds: a start of 1.5 becomes 1500.
    const auto times = videoMetadata_->calculateFrameTimestampForExport(
        static_cast<int64_t>(param_->startTime * 1000.0), static_cast<int64_t>(param_->endTime * 1000.0), segments);
    // An empty list is not fed, so the stabiliser keeps the times it has.
    if (!times.empty()) sequence.FeedFrameTimestamps(times, true);
  } else {
    const std::vector<double> times = videoMetadata_->GetFrameTimesMs();
    if (!times.empty()) sequence.FeedFrameTimestamps(times, true);
  }
}

void ExporterRenderDelegate::BuildStereoModel() {
  // A root model that is already there is kept, together with its stabiliser settings.
  if (render_->GetRootRenderModel()) return;
  const auto fisheye = ZedeVazurozaRer::Func::ResolveFisheyeModel(metadata_->GetOffset(param_->accessory));
  // Without the directional lock the kind is 2 here, where the stitching model uses 0.
  if (auto* sequence = stabilizer_ ? stabilizer_->AsSequenceStabilizer() : nullptr)
    sequence->SetStabType(param_->directionalLock ? 1 : 2);
  const auto model = createStereoRenderModel(param_->filePath.toLocal8Bit().toStdString(), fisheye,
                                             orxrender::ImageLayout(twoStreams_ ? 2 : 0), param_->stereoLayout,
                                             false, param_->videoOutput);
  if (!model) {
    LLOG(ERROR) << "no stereo model for " << param_->filePath.toStdString();
    return;
  }
  // The stabiliser goes to each sub-model that has the feature. AttachStabilizer would not do,
  // since it looks at the root alone.
  for (const auto& sub : model->GetSetup().subModels) {
    auto* feature = dynamic_cast<orxrender::StabilizerFeature*>(sub.model.get());
    if (!feature) continue;
    feature->SetStabilizerEnabled(param_->stabilization);
    if (stabilizer_) feature->SetStabilizer(stabilizer_);
  }
  InstallRenderModel(model);
}

// Changes a copy of the root's filter list and sets it back at the end. The blur and the rounded
// rectangle behind it form a pair that is added and removed together; asking for the state that
// already holds returns before the list is set.
void ExporterRenderDelegate::SetMotionBlur(bool on) {
  const auto root = render_->GetRootRenderModel();
  if (!root) return;
  auto filters = root->GetFilters();
  auto named = [](const char* name) {
    return [name](const std::shared_ptr<orxrender::FilterObject>& f) { return f && f->GetName() == name; };
  };
  auto blur = std::find_if(filters.begin(), filters.end(), named(kMotionBlurName));
  if (on) {
    if (blur != filters.end()) return;
    motionBlur_ = std::make_shared<orxrender::MotionBlurProFilter>();
    motionBlur_->SetWeight(1.0f);
    filters.push_back(motionBlur_);
    filters.push_back(std::make_shared<orxrender::RoundedRectangleFilter>(0.0f));
  } else {
    if (blur == filters.end()) return;
    blur = filters.erase(blur);
    // erase returns the element that followed the blur, so a rounded rectangle is removed when it
    // stood directly behind; one elsewhere in the list stays.
    if (blur != filters.end() && (*blur)->GetName() == kRoundedRectangleName) filters.erase(blur);
    // With the pointer empty, the two frame hooks do nothing.
    motionBlur_.reset();
  }
  root->SetFilters(filters);
}

void ExporterRenderDelegate::SetupDecorations() {
  // Leaving before decorationsDone_ is set makes the next group try again. Once it is set, the
  // filters below cannot be appended a second time.
  if (!asset_) return;
  const auto root = render_->GetRootRenderModel();
  if (!root) return;
  if (auto* logo = dynamic_cast<orxrender::LogoFeature*>(root.get())) {
    if (param_->logoEnabled) {
      enableLogo(*logo, *param_);
    } else {
      // Switched off explicitly, so the result does not depend on the state the model came with.
      logo->SetLogoEnabled(false);
    }
  }
  // The list already holds what the builder and SetMotionBlur put there; the colour filters go
  // behind those.
  auto filters = root->GetFilters();
  if (param_->colorEnhancement) {
    auto huelift = std::make_shared<orxrender::HueliftFilter>();
    huelift->SetMode(2);
    filters.push_back(huelift);
  }
  if (param_->underWaterCorrection) filters.push_back(std::make_shared<orxrender::ColorRestorationUnderWaterFilter>());
  root->SetFilters(filters);
  decorationsDone_ = true;
}

void ExporterRenderDelegate::UpdateCamera() {
  auto* sphere = dynamic_cast<orxrender::SphereRenderModel*>(render_->GetRootRenderModel().get());
  // Flat models and an empty renderer have no sphere camera and end here.
  if (!sphere || !sphere->GetCameraController()) return;
  orxrender::BaseCameraController& controller = *sphere->GetCameraController();
  const auto project = param_->projectSettings;
  if (keyFramesEnabled_ && project) {
    // The frame's time is added to the played trim start to find the view: a trim start of 2000
    // and a frame at 500 read the transform at 2500.
    const CameraTransform view = project->transformAt(project->playedTrimStart() + currentFrameTime_);
    double fov = view.fov.toRadians();
    // The same widening as in BuildSingleLensModel; without it, key frames would undo the
    // allowance for the border.
    if (param_->slowMotionPadding) fov = util::Helpers::widenFovForExtraRows(fov, param_->width, param_->height);
    controller.RunLocked([&] {
      controller.SetPose(orxrender::CameraPose(static_cast<float>(view.pan.toRadians()),
                                               static_cast<float>(view.tilt.toRadians()),
                                               static_cast<float>(view.roll.toRadians()),
                                               static_cast<float>(view.distance)));
      controller.SetFov(static_cast<float>(fov));
    });
  }
  // Comes after the key frames on purpose of order: for bullet time the project's field of view
  // and distance replace the ones just set, while pan, tilt and roll stay.
  if (project && metadata_ && videoMetadata_ && metadata_->IsBulletTime()) {
    controller.RunLocked([&] {
      controller.SetFov(static_cast<float>(project->bulletTimeFov()));
      controller.SetDistance(static_cast<float>(project->bulletTimeDistance()));
    });
  }
}

}  // namespace atelier
