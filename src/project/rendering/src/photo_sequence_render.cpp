/*
 * Turns the photos of a source group into YUV420P video frames, one per call, by drawing each
 * through an offscreen renderer. GetMediaSample checks the index, refuses a photo that does not
 * decode whole, loads it, has SetupRenderModel build a model for its camera layout, then draws it
 * and reads the frame back. The offscreen environment and renderer are made for the first photo
 * that gets that far and shared by the later ones, while the render model is rebuilt for each
 * photo. Release ends them all, and a later GetMediaSample makes them anew.
 */
#include "project/rendering/photo_sequence_render.h"

#include <Base/CorvanaCamera.h>
#include <Engine/Offscreen/OffscreenEnv.h>
#include <Filters/ColorAdjustment/HueliftFilter.h>
#include <RenderModel/CompositeRenderModel.h>
#include <RenderModel/Features/LogoFeature.h>
#include <RenderModel/Features/StabilizerFeature.h>
#include <RenderModel/PlaneRenderModels.h>
#include <RenderModel/RenderModelType.h>
#include <RenderModel/SphereRenderModel.h>
#include <Renderer/OffscreenRender.h>
#include <Source/ImageAsset.h>
#include <Source/FisheyeResolve.h>
#include <Source/ImageAssetSource.h>
#include <Util/CameraController.h>
#include <Util/SphereViewMode.h>
#include <av_toolbox/frame_util.h>
#include <av_toolbox/media_sample.h>
#include <llog/llog.h>

#include <QCoreApplication>
#include <cmath>

#include "meta_data/metadata_cache.h"
#include "project/render_model_builders.h"
#include "rir/whole_picture.h"
#include "utilities/helpers.h"
#include "utilities/presets.h"

namespace atelier {
namespace {

constexpr double kPi = 3.14159265358979323846;

// Media layout codes of the camera metadata.
constexpr int kStereoMedia = 0;
constexpr int kPanoramaMedia = 1;
constexpr int kSphereMedia = 2;

// Gives the angle in degrees whichever unit it is stored in: 1.5708 with inDegrees at 0 becomes
// 90.0002 and then 90, while 90 with inDegrees set is not scaled. The cast drops the fraction.
int WholeDegrees(const Angle& angle) {
  return static_cast<int>(angle.inDegrees != 0 ? angle.value : angle.value * 180.0 / kPi);
}

}  // namespace

// The group is looked up once, here. Without a param group_ stays null, so the group check at the
// top of GetMediaSample also guards its later uses of param_.
PhotoSequenceRender::PhotoSequenceRender(std::shared_ptr<PersistentExportParam> param,
                                         const SourceGroupManager& registry)
    : param_(std::move(param)) {
  if (param_) group_ = registry.getSourceGroup(param_->filePath);
}

PhotoSequenceRender::~PhotoSequenceRender() = default;

// An empty answer means nothing speaks against the photo, but also that there is no group or no
// such index, so GetMediaSample checks the range itself first. The message counts from one: index
// 4 in a group of 10 is named photo 5 of 10.
QString PhotoSequenceRender::JudgeMember(int32_t index) const {
  const QStringList paths = group_ ? group_->paths() : QStringList();
  if (index < 0 || index >= paths.size()) return {};
  std::string why;
  if (rir::PictureDecodesWhole(paths[index].toLocal8Bit().toStdString(), &why)) return {};
  return QCoreApplication::translate("PhotoSequenceRender", "Failed to merge photo %1 of %2 into the video: %3")
      .arg(index + 1)
      .arg(paths.size())
      .arg(QString::fromLocal8Bit(why.c_str()));
}

bool PhotoSequenceRender::GetMediaSample(int32_t /*total*/, int32_t index, std::shared_ptr<cor::MediaSample>& out) {
  if (!group_) return false;
  const QStringList paths = group_->paths();
  if (index < 0 || index >= paths.size()) {
    LLOG(ERROR) << "Current frame index out of range, total files: " << paths.size() << " current index: " << index;
    return false;
  }
  // The render engine's decoder would draw a damaged photo's grey blocks, or
  // a black frame for one it cannot read; a photo gone since the job began
  // is refused with its name as well.
  failure_ = JudgeMember(index);
  if (!failure_.isEmpty()) {
    LLOG(ERROR) << failure_.toStdString();
    return false;
  }
  // The path crosses to std::string in the local 8-bit encoding; SetupRenderModel turns it back
  // the same way, so that the metadata lookup uses the name the group gave.
  auto asset = std::make_shared<orxrender::ImageAsset>(paths[index].toLocal8Bit().toStdString(),
                                                       orxrender::kNoNetworkId);
  auto source = std::make_shared<orxrender::ImageAssetSource>(asset);
  source->Init();
  // SetupRenderModel hands its model to offscreenRender_, so the renderer has to exist before it
  // is called.
  if (!offscreenRender_ && !CreateOffscreenRender()) return false;
  if (!SetupRenderModel(asset, source)) {
    source->Deinit();
    return false;
  }
  // The source needs the context the renderer was initialised with before it updates, and the
  // renderer needs the updated frame group before it draws; otherwise this photo would not be the
  // one drawn.
  source->appContext = offscreenEnv_->GetAppContext();
  if (source->HasNewFrame()) source->Update();
  offscreenRender_->UpdateFrameGroup(source->GetFrameGroup());

  auto frame = cor::NewVideoFrame(param_->width, param_->height, AV_PIX_FMT_YUV420P, 1);
  if (!frame) {
    LLOG(ERROR) << "no " << param_->width << " x " << param_->height << " frame for photo " << index;
    source->Deinit();
    return false;
  }
  // out is set before the drawing, which takes it as its target. After a false return it may
  // therefore hold a sample without a finished picture, and only the return value tells.
  out = cor::NewMediaSampleWithFrame(frame);
  const bool rendered = offscreenRender_->RenderToSample(out);
  // The source is ended once for both outcomes, after the drawing that uses its frame group.
  source->Deinit();
  if (!rendered) {
    LLOG(ERROR) << "photo " << index << " could not be read back from the renderer";
    return false;
  }
  return true;
}

// If the environment is not valid it is dropped and offscreenRender_ stays null, so the next photo
// tries again. The renderer's size is fixed here and matches the frames GetMediaSample allocates
// from the same param_.
bool PhotoSequenceRender::CreateOffscreenRender() {
  offscreenEnv_ = std::make_shared<Oryol::OffscreenEnv>();
  if (!offscreenEnv_->IsValid()) {
    LLOG(ERROR) << "no offscreen rendering environment for the photo sequence";
    offscreenEnv_.reset();
    return false;
  }
  offscreenRender_ = std::make_shared<orxrender::OffscreenRender>(param_->width, param_->height, true);
  offscreenRender_->Init(offscreenEnv_->GetAppContext(), nullptr);
  return true;
}

bool PhotoSequenceRender::SetupRenderModel(const std::shared_ptr<orxrender::ImageAsset>& asset,
                                           const std::shared_ptr<orxrender::ImageAssetSource>& source) {
  using orxrender::RenderModelType;
  // Dropped first, so that a setup that fails early does not leave the previous photo's model in
  // the member.
  rootRenderModel_.reset();
  RenderModelType type = orxrender::Source::ResolveRenderModelTypeForAsset(
      asset.get(), RenderModelType(RenderModelType::PLANE_AUTO));
  type.SetContentModel(1);

  // The model is built only from metadata the cache can give: a photo
  // without it is not rendered at all.
  const QString path = QString::fromLocal8Bit(asset->GetPath().c_str());
  const auto meta = MetadataCache::instance().getMetadata(path, false);
  if (!meta || !meta->GetAsset() || !meta->GetMediaType()) {
    LLOG(ERROR) << "no camera metadata for photo " << path.toStdString() << "; the frame is not rendered";
    return false;
  }
  const int media = meta->GetMediaType()->GetCode();
  const bool stereo = media == kStereoMedia;
  if (stereo) {
    // Both eyes' panoramas of the two lenses, in the record's layout; no
    // stabiliser and no logo.
    rootRenderModel_ = createStereoRenderModel(asset->GetPath(),
                                               ZedeVazurozaRer::Func::ResolveFisheyeModel(asset->GetOffset()),
                                               orxrender::ImageLayout(0), param_->stereoLayout, false);
  } else if (media == kSphereMedia) {
    type.SetType(RenderModelType::SPHERE_FISHEYE_DEWARP);
  } else if (media == kPanoramaMedia) {
    type.SetType(RenderModelType::PLANE_STITCHING);
    util::Helpers::setupDynamicStitching(type, param_->dynamicStitching, param_->accessory, param_->skykit,
                                         param_->imageFusion, false, true);
  } else {
    // Any other media code is drawn as a flat picture, turned by the orientation angle in the
    // metadata.
    type.SetType(RenderModelType::PLANE);
    type.SetPlaneRotationDegree(WholeDegrees(meta->GetOrientationAngle()));
  }
  // The stereo model was built above from the lens offset; the other layouts only filled in the
  // type and get their model here.
  if (!stereo) rootRenderModel_ = createRenderModel(type);
  if (!rootRenderModel_) {
    LLOG(ERROR) << "no render model for photo " << path.toStdString() << ": " << type.Describe();
    return false;
  }

  auto* stabilizer = stereo ? nullptr : dynamic_cast<orxrender::StabilizerFeature*>(rootRenderModel_.get());
  if (stabilizer) {
    // The stabiliser is set whenever the source can resolve one; the export's setting only
    // switches it on or off.
    if (const auto resolved = source->ResolveStabilizer()) {
      stabilizer->SetStabilizer(resolved);
      stabilizer->SetStabilizerEnabled(param_->stabilization);
    }
  }
  if (auto* logo = dynamic_cast<orxrender::LogoFeature*>(rootRenderModel_.get());
      logo && param_->logoEnabled && media == kPanoramaMedia) {
    enableLogo(*logo, *param_);
  }
  if (param_->colorEnhancement) {
    auto huelift = std::make_shared<orxrender::HueliftFilter>();
    huelift->version = 2;
    huelift->mediaOption = 1;  // a still photo
    huelift->SetMode(2);
    // The filter is added behind those the model already has, so they are kept.
    auto filters = rootRenderModel_->GetFilters();
    filters.push_back(huelift);
    rootRenderModel_->SetFilters(filters);
  }
  // The model goes to the renderer once its stabiliser, logo and filters are in place. The view
  // comes last and works on the same model through rootRenderModel_.
  offscreenRender_->SetRootRenderModel(rootRenderModel_);
  ApplyDefaultView(asset, *meta);
  return true;
}

// Changes the view only for photos of kQuillCamera whose model is a sphere with a
// CameraController; in every other case the model keeps the view it was built with.
void PhotoSequenceRender::ApplyDefaultView(const std::shared_ptr<orxrender::ImageAsset>& asset,
                                           const CorvaMetaData& meta) {
  if (asset->GetCamera() != &orxrender::kQuillCamera) return;
  auto* sphere = dynamic_cast<orxrender::SphereRenderModel*>(rootRenderModel_.get());
  if (!sphere) return;
  auto* controller = dynamic_cast<orxrender::CameraController*>(sphere->GetCameraController().get());
  if (!controller) return;
  const ViewParams view = getDefaultViewParams(meta.GetCamera(), param_->aspectType, param_->viewKind);
  orxrender::SphereViewMode mode(0.0f, static_cast<float>(view.fov), static_cast<float>(view.distance),
                                 static_cast<float>(-kPi / 2), static_cast<float>(view.minFov),
                                 static_cast<float>(view.minDistance), static_cast<float>(kPi / 2),
                                 static_cast<float>(view.maxFov), static_cast<float>(view.maxDistance), false);
  mode.SetType(0);
  controller->RunLocked([&] { controller->SetViewMode(mode, true); });
}

// The renderer was initialised with the environment's context, so it is ended before the
// environment goes. Calling this again, or before any photo was drawn, does nothing.
void PhotoSequenceRender::Release() {
  rootRenderModel_.reset();
  if (offscreenRender_) {
    offscreenRender_->Deinit();
    offscreenRender_.reset();
  }
  offscreenEnv_.reset();
}

}  // namespace atelier
