// ProjectRenderDelegate: the root model's build (plane, sphere, dewarped
// one-lens sphere, stereo pair), the stabiliser's choice and settings, the
// logo and the Huelift and underwater filters.
#include "project/rendering/project_render_delegate.h"

#include <algorithm>
#include <climits>

#include <glm/glm.hpp>

#include "Filters/ColorAdjustment/ColorRestorationUnderWaterFilter.h"
#include "Filters/ColorAdjustment/HueliftFilter.h"
#include "Filters/FilterObject/FilterObject.h"
#include "RenderModel/CompositeRenderModel.h"
#include "RenderModel/Features/LogoFeature.h"
#include "RenderModel/Features/StabilizerFeature.h"
#include "RenderModel/PlaneRenderModels.h"
#include "RenderModel/RenderModelType.h"
#include "Renderer/HybridRender.h"
#include "Source/FisheyeResolve.h"
#include "Source/ImageAsset.h"
#include "Source/Source.h"
#include "Stabilization/SequenceStabilizer.h"
#include "Stabilization/Stabilizer.h"
#include "llog/llog.h"
#include "meta_data/media_type.h"
#include "meta_data/metadata_cache.h"
#include "meta_data/video_meta_data.h"
#include "models/source_group.h"
#include "models/workspace_settings.h"
#include "project/render_model_builders.h"
#include "project/stabilizer_cache.h"
#include "utilities/helpers.h"

#include "project_render_delegate_parts.h"

namespace atelier {

// ---- models

bool ProjectRenderDelegate::ShouldUsePlaneModel(const std::shared_ptr<CorvaMetaData>& metadata) const {
  // A missing media type becomes -1, which matches none of the code tests below. The metadata
  // itself must not be null here; UpdateRenderModel checks it before asking.
  const auto type = metadata->GetMediaType();
  const int kind = type ? type->GetCode() : -1;
  if (kind == 4) return true;
  if (isQuill(metadata->GetAsset().get()) && isHighRateVideo(metadata)) return true;
  // Code 3 footage goes flat only in view mode 4 and outside preview mode. With view mode 4 and
  // preview mode on this returns false, while code 4 above is flat whatever the mode.
  return kind == 3 && panoViewMode_ == 4 && !previewModeEnabled_;
}

// The order matters. The stabiliser is resolved first because the builders below hand stabilizer_
// to the model they create. The filters come last because they are set on the root model, so
// applying them before a build would put them on the model being replaced.
void ProjectRenderDelegate::UpdateRenderModel() {
  const std::shared_ptr<orxrender::Asset> current = asset();
  if (!current) {
    LLOG(INFO) << "Rendering asset is empty!";
    return;
  }
  ResolveStabilizer();
  const std::shared_ptr<CorvaMetaData> metadata = GetMetaData(url());
  if (!metadata) return;
  const auto type = metadata->GetMediaType();
  const int kind = type ? type->GetCode() : -1;
  if (ShouldUsePlaneModel(metadata)) {
    BuildPlaneRenderModel(metadata);
  } else if (kind == 1 || (kind == 3 && panoViewMode_ != 4)) {
    BuildSphereRenderModel(metadata);
    // View mode, logo and stabiliser type act on the finished model, so they follow the build. The
    // type pointer can be used without a check in this branch, since kind would be -1 if it were
    // null.
    if (!current->IsBulletTime()) ApplyPanoViewMode(panoViewMode_, true);
    if (type->NeedsStitching()) ApplyLogoEnabled();
    ApplyStabType();
  } else if (kind == 2) {
    BuildWideSphereRenderModel(metadata);
  } else if (kind == 0) {
    BuildStereoRenderModel(metadata);
  }
  ApplyColorEnhancement();
  ApplyUnderWaterCorrection();
}

// The model type starts as PLANE and the source may refine it for the asset. The single plane is
// still wrapped in a composite with one sub-model, a default viewport and an empty name.
void ProjectRenderDelegate::BuildPlaneRenderModel(const std::shared_ptr<CorvaMetaData>& metadata) {
  const std::shared_ptr<orxrender::Asset> current = asset();
  orxrender::RenderModelType type = orxrender::Source::ResolveRenderModelTypeForAsset(
      current.get(), orxrender::RenderModelType(orxrender::RenderModelType::PLANE));
  if (metadata->IsWideAngle() || (isQuill(current.get()) && isHighRateVideo(metadata))) {
    const Angle angle = metadata->GetOrientationAngle();
    // The angle may be stored in degrees or radians, so it is brought to degrees first. The cast
    // drops the fraction instead of rounding: 1.6 radians is about 91.67 degrees and becomes 91.
    type.SetPlaneRotationDegree(int(angle.inDegrees == 1 ? angle.value : angle.value / kDegToRad));
  }
  orxrender::CompositeRenderModel::Setup setup;
  setup.subModels.emplace_back(std::make_shared<orxrender::PlaneRenderModel>(type), orxrender::SubModelViewport(),
                               std::string(), std::vector<uint64_t>{});
  SetRenderModel(std::make_shared<orxrender::CompositeRenderModel>(setup));
}

// Builds the type in steps that read each other's results: the lens model must exist before the
// DNG marker is put on it, the projection must be set before the stitched test, and the dynamic
// stitching must be set up before its type decides on background work. Moving a step up makes it
// see the default values of AUTO.
orxrender::RenderModelType ProjectRenderDelegate::BuildSphereModelType(
    const std::shared_ptr<CorvaMetaData>& metadata) const {
  using orxrender::RenderModelType;
  const std::shared_ptr<orxrender::Asset> current = asset();
  RenderModelType type(RenderModelType::AUTO);
  const auto prefs = currentPrefs();
  // The offset of the application's current file for the accessory.
  std::string offset;
  AtelierApplication* app = AtelierApplication::instance();
  if (app && !app->currentPreview().paths.isEmpty()) {
    const auto file = MetadataCache::instance().getMetadata(app->currentPreview().paths.first(), true);
    // Without preferences the accessory falls back to 100, the same value handed to the dynamic
    // stitching setup further down, so both steps agree on it.
    if (file) offset = file->GetOffset(prefs ? prefs->accessory : 100);
  }
  // With no previewed path, no metadata or an empty offset, no lens model is set here, which is
  // why the DNG step below tests GetFisheyeModel() first.
  if (!offset.empty()) type.SetFisheyeModel(ZedeVazurozaRer::Func::ResolveFisheyeModel(offset));

  const auto mediaType = metadata->GetMediaType();
  const int kind = mediaType ? mediaType->GetCode() : -1;
  // Code 3 is drawn as an equirectangular sphere without stitching, whatever the view mode. For
  // other footage preview mode comes next and keeps a sphere even in view mode 4, choosing
  // stitching only if there is an offset. Outside preview mode, view mode 4 stitches onto a plane.
  if (kind == 3) {
    type.SetType(RenderModelType::SPHERE_EQUIRECTANGULAR);
  } else if (previewModeEnabled_) {
    type.SetType(metadata->HasOffset() ? RenderModelType::SPHERE_STITCHING : RenderModelType::SPHERE_EQUIRECTANGULAR);
  } else {
    type.SetType(panoViewMode_ == 4 ? RenderModelType::PLANE_STITCHING : RenderModelType::SPHERE_STITCHING);
  }

  const bool heronBulletTime = current && current->GetCamera() == &orxrender::kHeronCamera && current->IsBulletTime();
  // Cameras are compared by address, so this works only with pointers to the shared camera objects
  // and not with copies of them.
  const bool fixedMesh = current && (current->GetCamera() == &orxrender::kPloverCamera ||
                                     current->GetCamera() == &orxrender::kKestrelCamera ||
                                     current->GetCamera() == &orxrender::kKestrelSCamera);
  // Vertices are dynamic for video alone, and not for the cameras above or for bullet time of
  // kHeronCamera. A missing asset gives false here and the merged layout below.
  type.SetDynamicVertex(!heronBulletTime && !fixedMesh && current && current->IsVideo());
  // Bullet time is tested before the square shape, so a square bullet-time clip keeps its own
  // layout. Otherwise a 2880 x 2880 asset with an offset counts as two separate images, while 5760
  // x 2880, or a square one without an offset, counts as merged side by side.
  if (heronBulletTime) {
    type.SetImageLayout(orxrender::ImageLayout::BULLET_TIME);
  } else if (current && current->GetWidth() == current->GetHeight() && !current->GetOffset().empty()) {
    type.SetImageLayout(orxrender::ImageLayout::RESPECTIVE_2_IMAGES);
  } else {
    type.SetImageLayout(orxrender::ImageLayout::HORIZONTAL_MERGED);
  }
  // A raw photo's lenses carry the DNG marker of the engine's lens parameter.
  if (metadata->IsDng() && type.GetFisheyeModel()) type.GetFisheyeModel()->fisheyeParameter = 10;

  const bool stitched = type.GetType() == RenderModelType::SPHERE_STITCHING ||
                        type.GetType() == RenderModelType::PLANE_STITCHING;
  const bool heronBullet = metadata->GetCamera() == &orxrender::kHeronCamera && metadata->IsBulletTime();
  // Dynamic stitching needs preferences that ask for it and a stitched projection, so it stays off
  // for equirectangular footage. The setup below is called in either case and receives the
  // decision as a flag.
  const bool dynamic = prefs && stitched && !heronBullet && prefs->dynamic_stitching;
  util::Helpers::setupDynamicStitching(type, dynamic, prefs ? prefs->accessory : 100, prefs && prefs->skykit,
                                       prefs && prefs->image_fusion, current && current->IsVideo(), false);
  // The preview stitches in the background: its render thread draws the last
  // seam maps (the plain stitch before the first) and never waits for the
  // stitcher, so a paused picture, a snapshot and closing stay prompt.
  // Its Steadix maps are made on the render thread, so they take the CPU
  // path: an OpenCL one would build its kernels there first (seconds on a
  // CPU device), holding the picture, snapshots and closing back.
  if (type.GetDynamicStitchType() != 0) {
    type.SetAsync(true);
    // Only this one bit is cleared and the other acceleration flags are kept: 3 becomes 1, and 1
    // stays 1.
    type.SetHwaccelFlags(type.GetHwaccelFlags() & ~2);
  }
  return type;
}

// A rebuilt root model has to be given the stabiliser again, so it is attached here and not just
// when a setting changes. SetRenderModel must run first, because the feature is looked up on the
// root model of render_.
void ProjectRenderDelegate::BuildSphereRenderModel(const std::shared_ptr<CorvaMetaData>& metadata) {
  const std::shared_ptr<orxrender::Asset> current = asset();
  const orxrender::RenderModelType type = BuildSphereModelType(metadata);
  SetRenderModel(createRenderModel(orxrender::Source::ResolveRenderModelTypeForAsset(current.get(), type)));
  auto* sequence = stabilizer_ ? stabilizer_->AsSequenceStabilizer() : nullptr;
  // ApplyStabType runs after this in UpdateRenderModel but returns early when stabilisation is off
  // in the preferences or the asset is no video, so in those cases it does not replace the type
  // set here.
  if (IsDirectionLockEnabled() && sequence && !current->IsBulletTime()) sequence->SetStabType(1);
  if (render_) {
    if (auto* feature = dynamic_cast<orxrender::StabilizerFeature*>(render_->GetRootRenderModel().get())) {
      feature->SetStabilizer(stabilizer_);
      feature->SetStabilizerEnabled(IsStabilizationEnabled());
    }
  }
}

void ProjectRenderDelegate::BuildWideSphereRenderModel(const std::shared_ptr<CorvaMetaData>& metadata) {
  using orxrender::RenderModelType;
  const std::shared_ptr<orxrender::Asset> current = asset();
  RenderModelType type(RenderModelType::SPHERE_FISHEYE_DEWARP);
  // The mesh is made dynamic only when the footage has a sequence stabiliser.
  type.SetDynamicVertex(metadata->HasSequenceStabilizer());
  const Angle angle = metadata->GetOrientationAngle();
  type.SetPlaneRotationDegree(int(angle.inDegrees == 1 ? angle.value : angle.value / kDegToRad));
  // "Ultra Wide+": the lens fitted into the sphere.
  if (DewarpValueOf(currentProject()) == 4) type.SetContentModel(RenderModelType::SPHERE_FIT);
  SetRenderModel(createRenderModel(orxrender::Source::ResolveRenderModelTypeForAsset(current.get(), type)));
  // Both calls follow SetRenderModel on purpose: ApplyStabilizer looks up the feature on the
  // current root model, so an earlier call would configure the one being replaced.
  UpdateSphereParamForWideAngle();
  ApplyStabilizer();
}

void ProjectRenderDelegate::BuildStereoRenderModel(const std::shared_ptr<CorvaMetaData>& metadata) {
  const std::shared_ptr<orxrender::Asset> current = asset();
  const bool video = current && current->IsVideo();
  // The same test as for the sphere layouts: a square asset with an offset, such as 2880 x 2880,
  // gives 2 and everything else, a missing asset included, gives 0.
  const int layout =
      current && current->GetWidth() == current->GetHeight() && !current->GetOffset().empty() ? 2 : 0;
  // These defaults hold when there are no preferences. With preferences, a photo still gets
  // neither stabilisation nor direction lock, because both are tied to video.
  bool enabled = false, lock = false;
  uint32_t projection = 1;
  if (const auto prefs = currentPrefs()) {
    enabled = video && IsStabilizationEnabled();
    lock = video && IsDirectionLockEnabled();
    projection = prefs->projection;
  }
  // The stereo branch of UpdateRenderModel does not call ApplyStabType, so the type is chosen
  // here: 1 with direction lock, otherwise 2.
  if (auto* sequence = stabilizer_ ? stabilizer_->AsSequenceStabilizer() : nullptr) sequence->SetStabType(lock ? 1 : 2);
  const auto fisheye = ZedeVazurozaRer::Func::ResolveFisheyeModel(metadata->GetOffset(0));
  AtelierApplication* app = AtelierApplication::instance();
  // The previewed path is preferred, and the delegate's own url serves when nothing is previewed.
  // Both end up in the local 8-bit encoding.
  const QString file = app && !app->currentPreview().paths.isEmpty() ? app->currentPreview().paths.first()
                                                                      : QString::fromLocal8Bit(url().c_str());
  const auto model = createStereoRenderModel(file.toLocal8Bit().toStdString(), fisheye, orxrender::ImageLayout(layout),
                                             int(projection), false, video);
  SetRenderModel(model);
  SetCompositeStabilizer(model, enabled);
}

// The stabiliser belongs to the sub-models, so each one that supports it is set up by itself and
// the others are skipped. Without a stabiliser the feature is only switched off. A null model, or
// one that is not a composite, leaves everything as it was.
void ProjectRenderDelegate::SetCompositeStabilizer(const std::shared_ptr<orxrender::RenderModel>& model,
                                                   bool enabled) {
  auto* composite = model ? model->AsCompositeRenderModel() : nullptr;
  if (!composite) return;
  for (const auto& sub : composite->GetSetup().subModels) {
    auto* feature = dynamic_cast<orxrender::StabilizerFeature*>(sub.model.get());
    if (!feature) continue;
    if (stabilizer_) {
      feature->SetStabilizer(stabilizer_);
      feature->SetStabilizerEnabled(enabled);
    } else {
      feature->SetStabilizerEnabled(false);
    }
  }
}

void ProjectRenderDelegate::ResolveStabilizer() {
  const std::shared_ptr<orxrender::Asset> current = asset();
  if (!current) return;
  const auto metadata = MetadataCache::instance().getMetadata(QString::fromLocal8Bit(current->GetPath().c_str()), true);
  const auto group = metadata ? metadata->GetSourceGroup() : nullptr;
  // Groups of footage type 4 or 10 bring their own stabiliser; other footage takes one from the
  // cache by asset. Either may be null, so the uses below test it first.
  if (group && (group->footageType() == 4 || group->footageType() == 10)) {
    stabilizer_ = group->stabilizer();
  } else {
    stabilizer_ = StabilizerCache::instance().getStabilizer(current.get(), true);
  }
  const auto prefs = currentPrefs();
  // This is a starting value. BuildStereoRenderModel and ApplyStabType come later in
  // UpdateRenderModel and may set another type.
  if (stabilizer_ && isQuill(current.get()) && prefs && prefs->stab_type == 1) stabilizer_->SetStabType(4);
  // A group can only have come from metadata, so testing the group also covers the dereference of
  // metadata.
  if (group) ConfigureStabilizer(*current, *metadata, *group);
}

// Feeds a sequence stabiliser what it needs beyond the asset: frame times for some videos, and the
// lens offset for wide-angle footage behind an accessory. Stabilisers of another kind are left
// alone.
void ProjectRenderDelegate::ConfigureStabilizer(orxrender::Asset& asset, CorvaMetaData& metadata,
                                                const SourceGroup& group) {
  orxrender::SequenceStabilizer* sequence = stabilizer_ ? stabilizer_->AsSequenceStabilizer() : nullptr;
  if (!sequence) return;
  const bool wide = metadata.IsWideAngle();
  if (metadata.IsVideo() && (wide || isQuill(&asset))) {
    if (const auto video = metadata.ToVideoMetaData()) {
      const std::vector<double> times = video->GetFrameTimesMs();
      // An empty list is not fed, so the stabiliser keeps the timing it already has.
      if (!times.empty()) sequence->FeedFrameTimestamps(times, true);
    }
  }
  const auto project = group.projectSettings();
  const int accessory = project && project->stitchingPrefs() ? project->stitchingPrefs()->accessory : 0;
  // Here a missing setting counts as accessory 0, meaning no case, and the offset stays as it is.
  // The accessory is read from the group's own project, not from the current preferences.
  if (!wide || accessory == 0) return;
  // A wide-angle lens behind a case or shell: the stabiliser's maps are
  // built for the offset seen through it.
  ZedeVazurozaRer::ShellFlags shell;
  shell.divingCaseInWater = accessory == 3;
  shell.divingCaseInAir = accessory == 2;
  shell.waterproofCaseV2 = accessory == 1;
  const std::string offset = orxrender::Source::ResolveRenderOffsetForAsset(&asset, shell);
  // An empty result is not passed on, so the stabiliser keeps its previous offset.
  if (!offset.empty()) sequence->SetSourceOffset(offset);
}

void ProjectRenderDelegate::ApplyStabilizer() {
  if (!render_) return;
  const auto metadata = GetMetaData(url());
  const auto mediaType = metadata ? metadata->GetMediaType() : nullptr;
  // Code 0 footage has a composite root, so the stabiliser goes to its sub-models. For other
  // footage the root model itself is expected to carry the feature, and one without it is left
  // unchanged.
  if (mediaType && mediaType->GetCode() == 0) {
    SetCompositeStabilizer(render_->GetRootRenderModel(), IsStabilizationEnabled());
    return;
  }
  if (auto* feature = dynamic_cast<orxrender::StabilizerFeature*>(render_->GetRootRenderModel().get())) {
    if (stabilizer_) {
      feature->SetStabilizer(stabilizer_);
      feature->SetStabilizerEnabled(IsStabilizationEnabled());
    } else {
      feature->SetStabilizerEnabled(false);
    }
  }
}

void ProjectRenderDelegate::ApplyStabType() {
  const auto prefs = currentPrefs();
  const std::shared_ptr<orxrender::Asset> current = asset();
  auto* sequence = stabilizer_ ? stabilizer_->AsSequenceStabilizer() : nullptr;
  if (!prefs || !prefs->stabilization || !sequence || !current || !current->IsVideo() || current->IsBulletTime())
    return;
  const auto metadata = MetadataCache::instance().getMetadata(QString::fromLocal8Bit(current->GetPath().c_str()), true);
  const auto mediaType = metadata ? metadata->GetMediaType() : nullptr;
  int type;
  // The first match wins. Direction lock gives 1 even for wide-angle video, code 1 footage gives 0
  // whatever stab_type says, and wide-angle video gives 4. For the rest stab_type decides: 1 gives
  // 4 and other values give 2.
  if (prefs->directional_lock) {
    type = 1;
  } else if (mediaType && mediaType->GetCode() == 1) {
    type = 0;
  } else if (metadata && metadata->IsWideAngle() && metadata->IsVideo()) {
    type = 4;
  } else {
    type = prefs->stab_type == 1 ? 4 : 2;
  }
  sequence->SetStabType(type);
}

void ProjectRenderDelegate::ApplyLogoImage() {
  auto* feature = render_ ? dynamic_cast<orxrender::LogoFeature*>(render_->GetRootRenderModel().get()) : nullptr;
  if (!feature) return;
  feature->SetLogoImage(std::make_shared<orxrender::ImageAsset>(
      WorkspaceSettings::instance().selectLogoPath().toLocal8Bit().toStdString(), INT_MIN));
}

void ProjectRenderDelegate::ApplyLogoEnabled() {
  auto* feature = render_ ? dynamic_cast<orxrender::LogoFeature*>(render_->GetRootRenderModel().get()) : nullptr;
  if (!feature) return;
  if (!WorkspaceSettings::instance().defaultLogoEnabled()) {
    feature->SetLogoEnabled(false);
    return;
  }
  // Image, size and direction are set before the logo is switched on, so a logo that was off does
  // not appear with older settings. Each helper looks up the feature again and can therefore be
  // called alone.
  ApplyLogoImage();
  ApplyLogoSize();
  ApplyLogoLocation();
  feature->SetLogoEnabled(true);
}

void ProjectRenderDelegate::ApplyLogoSize() {
  auto* feature = render_ ? dynamic_cast<orxrender::LogoFeature*>(render_->GetRootRenderModel().get()) : nullptr;
  if (feature) feature->SetLogoSize(LogoSizeRadians(WorkspaceSettings::instance().defaultLogoSize()));
}

void ProjectRenderDelegate::ApplyLogoLocation() {
  auto* feature = render_ ? dynamic_cast<orxrender::LogoFeature*>(render_->GetRootRenderModel().get()) : nullptr;
  if (!feature) return;
  // Any location other than 1, 2 or 3 keeps this direction, which points straight down.
  glm::vec3 direction(0.0f, -1.0f, 0.0f);
  switch (WorkspaceSettings::instance().defaultLogoLocation()) {
    case 1: direction = glm::vec3(0.0f, 1.0f, 0.0f); break;
    case 2: direction = glm::vec3(1.0f, 0.0f, 0.0f); break;
    case 3: direction = glm::vec3(-1.0f, 0.0f, 0.0f); break;
    default: break;
  }
  feature->SetLogoDirection(direction);
}

void ProjectRenderDelegate::ApplyColorEnhancement() {
  const auto prefs = currentPrefs();
  const auto model = render_ ? render_->GetRootRenderModel() : nullptr;
  if (!prefs || !model) return;
  // This is a copy of the list, so the edits below reach the model only through SetFilters at the
  // end.
  std::vector<std::shared_ptr<orxrender::FilterObject>> filters = model->GetFilters();
  if (prefs->color_enhancement) {
    auto huelift = std::make_shared<orxrender::HueliftFilter>();
    const std::shared_ptr<orxrender::Asset> current = asset();
    huelift->mediaOption = current && current->IsVideo() ? 2 : 1;
    huelift->SetMode(2);
    filters.push_back(huelift);
  } else {
    for (auto it = filters.begin(); it != filters.end(); ++it) {
      if ((*it)->GetName() == "HueliftFilter") {
        // The pointer is copied before erasing because std::remove shifts elements while it
        // compares; a reference into the vector could change value halfway. Every entry holding
        // the same filter is removed, so A, H, B, H becomes A, B.
        const auto first = *it;
        filters.erase(std::remove(filters.begin(), filters.end(), first), filters.end());
        // The erase invalidates the iterators, so the loop has to end here.
        break;
      }
    }
  }
  model->SetFilters(filters);
}

void ProjectRenderDelegate::ApplyUnderWaterCorrection() {
  // The underwater restoration serves wide-angle footage only.
  const auto prefs = currentPrefs();
  const auto model = render_ ? render_->GetRootRenderModel() : nullptr;
  const auto metadata = GetMetaData(url());
  // For footage that is not wide-angle this returns before reading the list, so the filters stay
  // as they are whatever the setting.
  if (!prefs || !model || !metadata || !metadata->IsWideAngle()) return;
  std::vector<std::shared_ptr<orxrender::FilterObject>> filters = model->GetFilters();
  if (prefs->under_water_correction) {
    filters.push_back(std::make_shared<orxrender::ColorRestorationUnderWaterFilter>());
  } else {
    const auto it = std::find_if(filters.begin(), filters.end(), [](const auto& f) {
      return f && f->GetName() == "ColorRestorationUnderWaterFilter";
    });
    // At most one entry, the first match, is removed.
    if (it != filters.end()) filters.erase(it);
  }
  model->SetFilters(filters);
}

}  // namespace atelier
