#include "project/rendering/exporter_render_delegate.h"

#include <Base/CorvanaCamera.h>
#include <Filters/ColorAdjustment/ColorRestorationUnderWaterFilter.h>
#include <Filters/ColorAdjustment/HueliftFilter.h>
#include <Filters/FilterObject/MotionBlurFilters.h>
#include <Filters/FilterObject/ShapeFilters.h>
#include <RenderModel/Features/LogoFeature.h>
#include <RenderModel/Features/StabilizerFeature.h>
#include <RenderModel/PlaneRenderModels.h>
#include <RenderModel/RenderModelType.h>
#include <RenderModel/SphereRenderModel.h>
#include <Renderer/OffscreenRender.h>
#include <Source/Asset.h>
#include <Source/FisheyeResolve.h>
#include <Source/ImageAsset.h>
#include <Source/Source.h>
#include <Stabilization/Stabilizer.h>
#include <Util/BaseCameraController.h>
#include <av_toolbox/media_sample.h>
#include <llog/llog.h>

#include <typeinfo>

#include "meta_data/metadata_cache.h"
#include "meta_data/video_meta_data.h"
#include "models/project_settings.h"
#include "models/stitching_prefs.h"
#include "project/render_model_builders.h"
#include "project/rendering/export_model_setup.h"
#include "project/stabilizer_cache.h"
#include "utilities/helpers.h"

namespace atelier {
namespace {

using orxrender::RenderModelType;

// Media layout codes of the camera metadata.
constexpr int kStereoMedia = 0;
constexpr int kPanoramaMedia = 1;
constexpr int kSphereMedia = 2;
constexpr int kEquirectangularMedia = 3;

constexpr const char* kMotionBlurName = "MotionBlurProFilter";
constexpr const char* kRoundedRectangleName = "RoundedRectangleFilter";

bool IsCamera(const orxrender::Asset& asset, const orxrender::CorvanaCamera& camera) {
  return asset.GetCamera() == &camera;
}

}  // namespace

ExporterRenderDelegate::ExporterRenderDelegate(std::shared_ptr<ProjectSource> source,
                                               std::shared_ptr<orxrender::OffscreenRender> render,
                                               std::shared_ptr<PersistentExportParam> param)
    : render_(std::move(render)), source_(std::move(source)), param_(std::move(param)) {
  if (param_) metadata_ = MetadataCache::instance().getMetadata(param_->filePath, true);
  if (metadata_) videoMetadata_ = metadata_->ToVideoMetaData();
}

ExporterRenderDelegate::~ExporterRenderDelegate() = default;

void ExporterRenderDelegate::OnFrameRendered() {
  if (!motionBlur_) return;
  blendWeight_ = 1.0;
  motionBlur_->SetWeight(1.0f);
}

void ExporterRenderDelegate::OnDiscardFrameRendered() {
  if (!motionBlur_) return;
  blendWeight_ = blendWeight_ / (blendWeight_ + 1.0);
  motionBlur_->SetWeight(static_cast<float>(blendWeight_));
}

void ExporterRenderDelegate::OnSequenceSourceChanged(orxrender::SequenceSource*,
                                                     const std::shared_ptr<cor::VideoSampleGroup>&,
                                                     const std::shared_ptr<cor::VideoSampleGroup>& current) {
  if (!current || current->samples.empty()) {
    currentFrameTime_ = 0;
    return;
  }
  const std::shared_ptr<cor::MediaSampleMeta> meta = current->samples.front()->GetMeta();
  currentFrameTime_ = static_cast<int64_t>(meta->sampleTime);
  currentSampleTime_ = currentFrameTime_;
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
  if (!stabilizer_) PrepareStabilizer();
  if (!modelBuilt_) {
    if (metadata_ && videoMetadata_ && metadata_->IsBulletTime()) panoViewMode_ = kSphereView;
    UpdateRenderModel();
  }
  if (!decorationsDone_) SetupDecorations();
  UpdateCamera();
}

void ExporterRenderDelegate::PrepareStabilizer() {
  if (!asset_) return;
  stabilizer_ = StabilizerCache::createStabilizer(asset_.get());
}

void ExporterRenderDelegate::InstallRenderModel(const std::shared_ptr<orxrender::RenderModel>& model) {
  if (!model) return;
  util::Helpers::setupSharpnessFilter(model);
  render_->SetRootRenderModel(model);
}

void ExporterRenderDelegate::AttachStabilizer(bool enable) {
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
  if (const auto root = render_->GetRootRenderModel()) type = root->GetModelType();
  const int media = metadata_ && metadata_->GetMediaType() ? metadata_->GetMediaType()->GetCode() : -1;
  const auto project = param_->projectSettings;
  const auto prefs = project ? project->stitchingPrefs() : nullptr;

  const bool flat = media == 4 || (media == kEquirectangularMedia && !Reframed());
  if (flat) {
    type.SetType(RenderModelType::PLANE);
    type = orxrender::Source::ResolveRenderModelTypeForAsset(asset_.get(), type);
    if (metadata_->IsWideAngle()) {
      const Angle angle = metadata_->GetOrientationAngle();
      type.SetPlaneRotationDegree(static_cast<int>(angle.inDegrees ? angle.value : angle.value * 180.0 / 3.14159265358979));
    }
    InstallRenderModel(std::make_shared<orxrender::PlaneRenderModel>(type));
  } else if (media == kPanoramaMedia || media == kEquirectangularMedia) {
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
    const bool dynamicVertex = asset_->IsVideo() && !IsCamera(*asset_, orxrender::kPloverCamera) &&
                               !IsCamera(*asset_, orxrender::kKestrelCamera) &&
                               !IsCamera(*asset_, orxrender::kKestrelSCamera);
    type.SetDynamicVertex(dynamicVertex);
    const bool heronBulletTime = IsCamera(*asset_, orxrender::kHeronCamera) && asset_->IsBulletTime();
    if (heronBulletTime) param_->dynamicStitching = false;
    util::Helpers::setupDynamicStitching(type, param_->dynamicStitching, param_->accessory, param_->skykit,
                                         param_->imageFusion, true, true);
    InstallRenderModel(createRenderModel(type));
    AttachStabilizer(param_->stabilization);
    if (stabilizer_ && !asset_->IsBulletTime()) stabilizer_->SetStabType(param_->directionalLock ? 1 : 0);
  } else if (media == kSphereMedia || media == kStereoMedia) {
    // The single-lens dewarp and the stereo models come with the render
    // model builders; until then such files are not rendered.
    LLOG(ERROR) << "no export render model for media type " << media << " yet";
    return;
  } else {
    LLOG(ERROR) << "no camera metadata for the export's source " << param_->filePath.toStdString();
    return;
  }
  SetMotionBlur(prefs && prefs->motionBlur());
  modelBuilt_ = true;
}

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
    if (blur != filters.end() && (*blur)->GetName() == kRoundedRectangleName) filters.erase(blur);
    motionBlur_.reset();
  }
  root->SetFilters(filters);
}

void ExporterRenderDelegate::SetupDecorations() {
  if (!asset_) return;
  const auto root = render_->GetRootRenderModel();
  if (!root) return;
  if (auto* logo = dynamic_cast<orxrender::LogoFeature*>(root.get())) {
    if (param_->logoEnabled) {
      enableLogo(*logo, *param_);
    } else {
      logo->SetLogoEnabled(false);
    }
  }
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
  if (!sphere || !sphere->GetCameraController()) return;
  orxrender::BaseCameraController& controller = *sphere->GetCameraController();
  const auto project = param_->projectSettings;
  if (keyFramesEnabled_ && project) {
    const CameraTransform view = project->transformAt(project->playedTrimStart() + currentFrameTime_);
    double fov = view.fov.toRadians();
    if (param_->slowMotionPadding) fov = util::Helpers::widenFovForExtraRows(fov, param_->width, param_->height);
    controller.RunLocked([&] {
      controller.SetPose(orxrender::CameraPose(static_cast<float>(view.pan.toRadians()),
                                               static_cast<float>(view.tilt.toRadians()),
                                               static_cast<float>(view.roll.toRadians()),
                                               static_cast<float>(view.distance)));
      controller.SetFov(static_cast<float>(fov));
    });
  }
  if (project && metadata_ && videoMetadata_ && metadata_->IsBulletTime()) {
    controller.RunLocked([&] {
      controller.SetFov(static_cast<float>(project->bulletTimeFov()));
      controller.SetDistance(static_cast<float>(project->bulletTimeDistance()));
    });
  }
}

}  // namespace atelier
