// The photo paths of the export thread: a stitched photo, a photo series and
// the frames of a video, each rendered off screen on the export thread and
// saved as JPEG with the source's metadata.
#include <Base/CorvanaCamera.h>
#include <Engine/Offscreen/OffscreenEnv.h>
#include <Filters/ColorAdjustment/ColorRestorationUnderWaterFilter.h>
#include <Filters/ColorAdjustment/HueliftFilter.h>
#include <RenderModel/Features/LogoFeature.h>
#include <RenderModel/Features/StabilizerFeature.h>
#include <RenderModel/CompositeRenderModel.h>
#include <RenderModel/RenderModel.h>
#include <RenderModel/RenderModelType.h>
#include <RenderModel/SphereRenderModel.h>
#include <Renderer/OffscreenRender.h>
#include <Source/FisheyeResolve.h>
#include <Source/ImageAsset.h>
#include <Source/ImageAssetSource.h>
#include <Source/SequenceSource.h>
#include <Source/Source.h>
#include <Source/VideoAsset.h>
#include <Stabilization/SequenceStabilizer.h>
#include <Util/CameraController.h>
#include <Util/SphereViewMode.h>
#include <av_toolbox/frame_util.h>
#include <av_toolbox/media_sample.h>
#include <exporter/video/VideoReader.h>
#include <llog/llog.h>
#include <knifebase/AsideFile.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <atomic>
#include <cmath>
#include <cerrno>
#include <cstdio>
#include <cstring>

extern "C" {
#include <libavutil/frame.h>
}

#include "isp/geometry.h"
#include "meta_data/media_type.h"
#include "meta_data/metadata_cache.h"
#include "meta_data/video_meta_data.h"
#include "models/project_settings.h"
#include "models/runnable_exporter.h"
#include "models/source_group.h"
#include "models/source_group_manager.h"
#include "project/render_model_builders.h"
#include "project/rendering/export_model_setup.h"
#include "project/stabilizer_cache.h"
#include "rir/burst_frame.h"
#include "utilities/helpers.h"
#include "utilities/image_aside.h"
#include "utilities/image_metadata.h"
#include "utilities/offset_helper.h"
#include "utilities/presets.h"
#include "models/wide_angle_raw_exporter.h"
#include "models/workspace_settings.h"

namespace atelier {
namespace {

// Double precision, used below to turn radian angles into degrees and to state view angles in
// radians.
constexpr double kPi = 3.14159265358979323846;

// Media kinds of the camera metadata.
constexpr int kStereoMedia = 0;
constexpr int kPanoramaMedia = 1;
// A kind outside these three, including the -1 that mediaKindOf gives, takes the plain model
// branch of createRenderModel and gets no stabiliser there.
constexpr int kSphereMedia = 2;

// Numbers the files of video-frame exports, shared by every export thread.
std::atomic<int64_t> frameCounter{1};

// Gives -1 when the metadata or its media type is missing, so a result equal to one of the kinds
// above also proves that the metadata is not null. createRenderModel relies on this when it
// dereferences the metadata in its branches.
int mediaKindOf(const std::shared_ptr<CorvaMetaData>& metadata) {
  return metadata && metadata->GetMediaType() ? metadata->GetMediaType()->GetCode() : -1;
}

// The rendering and metadata libraries take paths as bytes in the local 8-bit encoding;
// QString::fromLocal8Bit is the way back, as in createRenderModel.
std::string local8Bit(const QString& path) { return path.toLocal8Bit().toStdString(); }

// Whether the photo's picture decodes whole: the image source would draw a
// black placeholder for a picture it cannot decode, and the decoder fills
// what is cut or damaged with grey and only warns. `why` names the file and
// the cause.
bool wholePhoto(const QString& path, QString& why) {
  // The reason is collected locally and handed over only on failure, so `why` keeps its old text
  // when the photo is whole.
  std::string reason;
  if (rir::PictureDecodesWhole(local8Bit(path), &reason)) return true;
  why = QString::fromLocal8Bit(reason.c_str());
  LLOG(ERROR) << "the photo is not exported: " << reason;
  return false;
}

// The photo's Exif Orientation (1-8; 1 without one), as Qt's reader gives it.
int32_t tiffOrientationOf(const QString& path) {
  // The default branch also covers a file whose orientation Qt cannot read, so such a photo counts
  // as upright.
  switch (QImageReader(path).transformation()) {
    case QImageIOHandler::TransformationMirror: return 2;
    case QImageIOHandler::TransformationRotate180: return 3;
    case QImageIOHandler::TransformationFlip: return 4;
    case QImageIOHandler::TransformationFlipAndRotate90: return 5;
    case QImageIOHandler::TransformationRotate90: return 6;
    case QImageIOHandler::TransformationMirrorAndRotate90: return 7;
    case QImageIOHandler::TransformationRotate270: return 8;
    default: return 1;
  }
}

}  // namespace

// Makes the environment and a renderer bound to its context. The caller holds both and must keep
// the environment alive until the renderer is deinitialised. On failure both pointers are null and
// nothing needs tearing down.
bool RunnableExporter::createOffscreenRender(std::shared_ptr<Oryol::OffscreenEnv>& env,
                                             std::shared_ptr<orxrender::OffscreenRender>& render, cv::Size size) {
  env = std::make_shared<Oryol::OffscreenEnv>(nullptr, WorkspaceSettings::instance().enableMsaa() ? 4 : 1);
  if (!env->IsValid()) {
    LLOG(VERBOSE) << "no offscreen environment for the photo export of " << local8Bit(destFile_);
    env.reset();
    render.reset();
    return false;
  }
  // An empty size stands for the job's output size, which is what the video frames use. The
  // wide-angle photo paths pass the stored frame's size instead, which can have the sides swapped.
  if (size.empty()) size = cv::Size(param_->width, param_->height);
  render = std::make_shared<orxrender::OffscreenRender>(size.width, size.height, true);
  render->Init(env->GetAppContext(), nullptr);
  return true;
}

// Starts from the model type resolved for the asset, refines it from the file's metadata, and only
// then builds the model, because the builder reads the finished type. The media kind picks the
// branch; filters are added at the end for all kinds. Returns null without an asset or when the
// builder gives no model.
std::shared_ptr<orxrender::RenderModel> RunnableExporter::createRenderModel(
    const std::shared_ptr<orxrender::Asset>& asset, bool photo) {
  using orxrender::RenderModelType;
  if (!asset) {
    LLOG(VERBOSE) << "Asset is empty to render jpeg, RenderModel pointer will be null";
    return nullptr;
  }
  RenderModelType type =
      orxrender::Source::ResolveRenderModelTypeForAsset(asset.get(), RenderModelType(RenderModelType::PLANE_AUTO));
  type.SetDynamicVertex(true);
  // The metadata is looked up by the asset's own path and not the job's, since a series or a group
  // passes a different file each time.
  const QString path = QString::fromLocal8Bit(asset->GetPath().c_str());
  const auto metadata = MetadataCache::instance().getMetadata(path, true);
  if (metadata && metadata->HasCameraType()) {
    const std::string offset =
        OffsetHelper::protectionCaseOffset(metadata->GetStoredOffset(), param_->accessory, asset);
    type.SetFisheyeModel(ZedeVazurozaRer::Func::ResolveFisheyeModel(offset));
  }
  // Photos skip this rotation because turnedUpright turns their finished picture; doing both would
  // apply the camera's posture twice.
  if (metadata && metadata->IsWideAngle() && !photo) {
    const Angle angle = metadata->GetOrientationAngle();
    if (angle.value != 0.0) {
      type.SetPlaneRotationDegree(static_cast<int>(angle.inDegrees != 0 ? angle.value : angle.value * 180.0 / kPi));
    }
  }
  std::shared_ptr<orxrender::RenderModel> model;
  const int media = mediaKindOf(metadata);
  if (media == kPanoramaMedia) {
    const auto group = metadata->GetSourceGroup();
    const int paths = group ? group->pathCount() : 1;
    // Several files that together form one panorama take layout 2. A photo sequence also has
    // several paths, but each is a complete picture, so it keeps layout 0, as does a file without
    // a group, which counts as one path.
    type.SetImageLayout(paths > 1 && !(group && group->isPhotoSequence()) ? orxrender::ImageLayout(2)
                                                                            : orxrender::ImageLayout(0));
    std::shared_ptr<orxrender::Stabilizer> stabilizer;
    // Footage types 4 (HDR) and 10 (night) are merged from several exposures and use the
    // stabiliser the group holds; other panoramas use the one cached for their own asset.
    if (group && (group->footageType() == 4 || group->footageType() == 10)) {
      stabilizer = group->stabilizer();
    } else {
      stabilizer = StabilizerCache::instance().getStabilizer(asset.get(), true);
    }
    // Has to come before the model is built, since it writes the stitching options into the type.
    util::Helpers::setupDynamicStitching(type, param_->dynamicStitching, param_->accessory, param_->skykit,
                                         param_->imageFusion, false, true);
    model = atelier::createRenderModel(type);
    if (!model) return nullptr;
    // Stabilisation and logo are optional features of a model, found by cast; a model without one
    // is simply left as it is.
    if (auto* feature = dynamic_cast<orxrender::StabilizerFeature*>(model.get())) {
      feature->SetStabilizer(stabilizer);
      feature->SetStabilizerEnabled(param_->stabilization && stabilizer != nullptr);
    }
    if (auto* logo = dynamic_cast<orxrender::LogoFeature*>(model.get());
        logo && param_->logoEnabled && !param_->logoPath.isEmpty()) {
      enableLogo(*logo, *param_);
    }
  } else if (media == kSphereMedia) {
    type.SetType(RenderModelType::SPHERE_FISHEYE_DEWARP);
    model = atelier::createRenderModel(type);
    if (!model) return nullptr;
    // The dereference holds because mediaKindOf gives this kind only for metadata that exists.
    setupSphereView(singleFisheyeView(*metadata), model, asset);
  } else if (media == kStereoMedia) {
    model = createStereoRenderModel(asset->GetPath(), type.GetFisheyeModel(), orxrender::ImageLayout(0),
                                    param_->stereoLayout, false);
  } else {
    model = atelier::createRenderModel(type);
  }
  // Covers the stereo and plain branches; the other two have returned already when their model was
  // null.
  if (!model) return nullptr;
  // This is a copy of the model's list, so the added filters take effect only through SetFilters
  // below. The colour enhancement goes in ahead of the underwater correction.
  auto filters = model->GetFilters();
  if (param_->colorEnhancement) {
    auto huelift = std::make_shared<orxrender::HueliftFilter>();
    huelift->version = 2;
    huelift->mediaOption = 1;  // a still photo
    huelift->SetMode(2);
    filters.push_back(huelift);
  }
  if (param_->underWaterCorrection) filters.push_back(std::make_shared<orxrender::ColorRestorationUnderWaterFilter>());
  model->SetFilters(filters);
  return model;
}

ViewParams RunnableExporter::singleFisheyeView(const CorvaMetaData& metadata) const {
  if (metadata.GetCamera() != &orxrender::kHeronRCamera)
    return getDefaultViewParams(metadata.GetCamera(), param_->aspectType, param_->viewKind);
  // This camera's view comes from its lens record, by the project's dewarp
  // type and the record's stabilisation; without one, the general defaults.
  const auto prefs = param_->projectSettings ? param_->projectSettings->stitchingPrefs() : nullptr;
  // Type 0 stands in when the job has no project settings, no stitching preferences or no dewarp
  // type.
  const int type = prefs && prefs->dewarpType() ? prefs->dewarpType()->type() : 0;
  // The fallback angles are given in degrees and converted to the radians the view uses: 75
  // degrees becomes about 1.309, 140 about 2.443 and 50 about 0.873.
  return metadata.GetLensViewParam(type, param_->stabilization)
      .value_or(ViewParams{75 * kPi / 180, 140 * kPi / 180, 50 * kPi / 180, 0.6, 1.8, 0.01});
}

// Gives the stabiliser and the camera controller the same field of view and distance, so that both
// describe one view. Needs a model that is already built. Calling it again replaces the view set
// before, which exportPhotoSequence makes use of.
void RunnableExporter::setupSphereView(const ViewParams& view, const std::shared_ptr<orxrender::RenderModel>& model,
                                       const std::shared_ptr<orxrender::Asset>& asset) {
  if (!asset || !model) return;
  const auto metadata = MetadataCache::instance().getMetadata(param_->filePath, true);
  double fov = view.fov;
  double ratio = 1.0;
  // The view's field of view is converted for the chosen aspect, and the ratio is height over
  // width: 16:9 gives 9 / 16 = 0.5625. Wide-angle files keep the field of view as given and a
  // ratio of 1.
  if (!(metadata && metadata->IsWideAngle())) {
    const std::pair<int, int> aspect = aspectRatioOf(param_->aspectType);
    fov = util::Helpers::convertFov(static_cast<float>(view.fov), aspect);
    // An aspect with a zero first side falls back to 1 and avoids the division by zero.
    ratio = aspect.first != 0 ? static_cast<double>(aspect.second) / aspect.first : 1.0;
  }
  if (auto* feature = dynamic_cast<orxrender::StabilizerFeature*>(model.get())) {
    const auto stabilizer = StabilizerCache::instance().getStabilizer(asset.get(), true);
    if (stabilizer) {
      if (auto* sequence = dynamic_cast<orxrender::SequenceStabilizer*>(stabilizer.get())) {
        sequence->SetGyroFilterRenderFovAdjust(1, view.distance, fov, ratio, 1.0, 1.0);
      }
      feature->SetStabilizer(stabilizer);
      feature->SetStabilizerEnabled(param_->stabilization);
    }
  }
  auto* sphere = dynamic_cast<orxrender::SphereRenderModel*>(model.get());
  auto* controller = sphere ? dynamic_cast<orxrender::CameraController*>(sphere->GetCameraController().get()) : nullptr;
  // The stabiliser is set by now, so a model without this kind of controller still keeps it and
  // only the view is left at the model's own.
  if (!controller) return;
  orxrender::SphereViewMode mode(0.0f, static_cast<float>(fov), static_cast<float>(view.distance),
                                 static_cast<float>(-kPi / 2), static_cast<float>(view.minFov),
                                 static_cast<float>(view.minDistance), static_cast<float>(kPi / 2),
                                 static_cast<float>(view.maxFov), static_cast<float>(view.maxDistance), false);
  controller->RunLocked([&] { controller->SetViewMode(mode, true); });
}

void RunnableExporter::renderFrameGroup(const std::shared_ptr<orxrender::Asset>& asset,
                                        const std::shared_ptr<orxrender::MediaTextureGroup>& group,
                                        const std::shared_ptr<orxrender::OffscreenRender>& render) {
  if (!asset || !render || !group) return;
  // A root model that is already set is kept. exportSingleImage relies on this to get its model
  // made here, while exportPhotoSequence sets a model per photo beforehand and has it respected.
  if (!render->GetRootRenderModel()) render->SetRootRenderModel(createRenderModel(asset, true));
  render->UpdateFrameGroup(group);
}

// Reads the renderer's picture into a new RGBA frame. The size has to be the one the renderer was
// made with; an empty size means the job's output size, as in createOffscreenRender.
std::shared_ptr<AVFrame> RunnableExporter::readRenderedFrame(const std::shared_ptr<orxrender::OffscreenRender>& render,
                                                             cv::Size size) {
  if (!render) return nullptr;
  if (size.empty()) size = cv::Size(param_->width, param_->height);
  // Alignment 1 packs the rows without padding, so a row takes exactly width * 4 bytes. saveFrame
  // counts on that stride.
  auto frame = cor::NewVideoFrame(size.width, size.height, AV_PIX_FMT_RGBA, 1);
  if (!frame) return nullptr;
  if (!render->RenderToSample(cor::NewMediaSampleWithFrame(frame))) {
    LLOG(VERBOSE) << "the rendered photo could not be read back";
    return nullptr;
  }
  return frame;
}

int32_t RunnableExporter::postureTurn(const CorvaMetaData& metadata) {
  const Angle angle = metadata.GetOrientationAngle();
  // Rounding matters for angles kept in radians: 1.5707963 comes out a hair under 90 degrees and
  // must still be taken as 90. An angle for which the table has no turn yields code 8, treated as
  // no turn.
  const int32_t turn = rir::isp::TurnCodeOfClockwiseDegrees(
      static_cast<int32_t>(std::lround(angle.inDegrees != 0 ? angle.value : angle.value * 180.0 / kPi)));
  return turn == 8 ? 0 : turn;
}

// Gives the one turn that brings a rendered wide-angle picture upright, or 0 for any other photo
// and for a file without metadata. The renderer's size, the turning and the orientation written
// into a raw file all derive from it, so they agree.
int32_t RunnableExporter::photoTurn(const QString& path) const {
  const auto metadata = MetadataCache::instance().getMetadata(path, true);
  if (!metadata || !metadata->IsWideAngle()) return 0;
  const int32_t posture = postureTurn(*metadata);
  // A DNG's orientation is read by the raw exporter's own reader, other photos' by Qt. Each is
  // translated from its own numbering into the common turn codes first, since only those can be
  // composed.
  const int32_t file =
      metadata->IsDng() ? rir::isp::TurnCodeOfRecordOrientation(WideAngleRawExporter::recordOrientation(path))
                        : rir::isp::TurnCodeOfTiffOrientation(tiffOrientationOf(path));
  const int32_t turn = rir::isp::ComposeTurnCodes(posture, file);
  // A turn the one table does not know (code 8) leaves the picture as stored.
  return turn == 8 ? 0 : turn;
}

cv::Size RunnableExporter::storedFrameSize(int32_t turn) const {
  // The odd turn codes swap width and height. For a job of 3000 x 4000, turn 1 means a stored
  // frame of 4000 x 3000, while turns 0 and 2 keep 3000 x 4000.
  const bool swapsSides = turn == 1 || turn == 3 || turn == 5 || turn == 7;
  return swapsSides ? cv::Size(param_->height, param_->width) : cv::Size(param_->width, param_->height);
}

// Takes a frame in the stored size and returns a new one in the job's output size, which is what
// saveFrame expects. A null input gives null, so a failed render passes through to saveFrame,
// which refuses it.
std::shared_ptr<AVFrame> RunnableExporter::turnedUpright(const std::shared_ptr<AVFrame>& rendered, int32_t turn) const {
  if (!rendered || !rendered->data[0]) return nullptr;
  const cv::Size stored = storedFrameSize(turn);
  const cv::Size upright(param_->width, param_->height);
  // The matrix below is laid over the frame's memory with the stored size, so a frame of other
  // dimensions must be turned away before that.
  if (rendered->width != stored.width || rendered->height != stored.height) return nullptr;
  // The clone is needed because the turn works in place and can swap the sides; the caller's frame
  // stays unchanged.
  cv::Mat turned = cv::Mat(stored.height, stored.width, CV_8UC4, rendered->data[0], rendered->linesize[0]).clone();
  if (turn != 0 && !rir::isp::RotateToNormal(turned, turn).ok()) return nullptr;
  auto out = cor::NewVideoFrame(upright.width, upright.height, AV_PIX_FMT_RGBA, 1);
  // With equal size and type, copyTo fills the new frame's own memory, so the check has to come
  // before the copy.
  if (!out || turned.size() != upright) return nullptr;
  turned.copyTo(cv::Mat(upright.height, upright.width, CV_8UC4, out->data[0], out->linesize[0]));
  return out;
}

// Writes the picture to a side file, copies the source's tags into that file and moves it into
// place last. A return before the move leaves the destination as it was. saveError_ receives the
// cause when the file system refused; the other failures leave it alone, so callers clear it
// first.
bool RunnableExporter::saveFrame(const std::shared_ptr<AVFrame>& frame, const QString& sourcePath,
                                 const QString& destPath) {
  if (!frame || !frame->data[0]) return false;
  // The image wraps the frame's memory without copying, so the frame has to outlive the write.
  // Size and stride come from the job and not from the frame: the frame must have the output size
  // and packed rows, at width 4000 that is 16000 bytes each.
  const QImage image(frame->data[0], param_->width, param_->height, param_->width * 4, QImage::Format_RGBA8888);
  if (image.isNull()) {
    LLOG(VERBOSE) << "Rendered image is empty!";
    return false;
  }
  // Written through a file of this writer's own beside the destination
  // (its name shortened where the destination's is long), so that a failed
  // write tells the file system's reason (a full disk, a folder without
  // write permission) and the destination never holds half a photo.
  knife::AsideFile aside;
  const QString suffix = QFileInfo(destPath).suffix();
  QString reason;
  writeImageAside(image, destPath, suffix.toLatin1(), 100, aside, reason);
  if (!reason.isEmpty()) {
    LLOG(ERROR) << "Failed to save image: " << local8Bit(destPath) << ": " << reason.toStdString();
    saveError_ = reason;
    return false;
  }
  // An empty source path means that no tags are copied, which is how the video frames are saved.
  if (!sourcePath.isEmpty()) {
    const auto metadata = MetadataCache::instance().getMetadata(sourcePath, true);
    const bool panorama = mediaKindOf(metadata) == kPanoramaMedia;
    // A successful call does not reset errno, so an old value could otherwise be taken for a
    // failure of this copy.
    errno = 0;
    const bool copied = ImageMetadata().copyMetadata(local8Bit(sourcePath), aside.path(), panorama);
    // The tags are written into the photo's file in place: a write that
    // failed there (a disk that filled up) leaves the file cut.
    const int copyErrno = errno;
    // Only errors of the storage itself (no space, quota, file size limit, input/output) reject
    // the photo. Any other failed copy is logged and the picture is still kept without its tags.
    // The value was taken aside at once because later calls may change errno.
    if (!copied && (copyErrno == ENOSPC || copyErrno == EDQUOT || copyErrno == EFBIG || copyErrno == EIO)) {
      saveError_ = QString::fromLocal8Bit(std::strerror(copyErrno));
      LLOG(ERROR) << "Failed to save image: " << local8Bit(destPath) << ": " << saveError_.toStdString();
      return false;
    }
    // A panorama without its tags is still saved, but the path is remembered so that the job can
    // end with an error naming it.
    if (!copied && panorama) untaggedPanorama_ = destPath;
    if (!copied) LLOG(VERBOSE) << "the metadata of " << local8Bit(sourcePath) << " was not copied";
  }
  // rename(2) replaces the destination in one step.
  if (!aside.Commit()) {
    // The reason is taken before logging, which may change errno.
    saveError_ = QString::fromLocal8Bit(std::strerror(errno));
    LLOG(ERROR) << "Failed to save image: " << local8Bit(destPath) << ": " << saveError_.toStdString();
    return false;
  }
  return true;
}

// For "clip.mp4", folder "/out", suffix ".jpg" and a counter at 7 the result is "/out/clip_7.jpg".
// The base name runs to the last dot, so "a.b.mp4" keeps "a.b".
QString RunnableExporter::makeFrameFileName(const QString& sourcePath, const QString& folder, const QString& suffix) {
  if (sourcePath.isEmpty() || folder.isEmpty() || suffix.isEmpty()) return sourcePath;
  // The atomic step gives each caller a different number even when several exports run at once;
  // the numbers within one export can then have gaps.
  const int64_t n = frameCounter.fetch_add(1);
  return folder + "/" + QFileInfo(sourcePath).completeBaseName() + "_" + QString::number(n) + suffix;
}

// Renders one photo with an environment of its own and saves it. It never calls finish: the
// single-photo job and the group export, which runs it once per exposure, report the end
// themselves from the result and saveError_.
bool RunnableExporter::exportSingleImage(const QString& sourcePath, const QString& destPath) {
  if (!wholePhoto(sourcePath, saveError_)) return false;
  // A wide-angle photo is dewarped in the frame it stores, which its lens
  // offset describes, and the view turned upright by the camera's posture
  // and its Exif Orientation.
  const int32_t turn = photoTurn(sourcePath);
  std::shared_ptr<Oryol::OffscreenEnv> env;
  std::shared_ptr<orxrender::OffscreenRender> render;
  if (!createOffscreenRender(env, render, storedFrameSize(turn))) return false;
  auto asset = std::make_shared<orxrender::ImageAsset>(local8Bit(sourcePath), orxrender::kNoNetworkId);
  auto source = std::make_shared<orxrender::ImageAssetSource>(asset);
  source->appContext = env->GetAppContext();
  source->Init();
  if (source->HasNewFrame()) source->Update();
  renderFrameGroup(asset, source->GetFrameGroup(), render);
  const bool saved =
      saveFrame(turnedUpright(readRenderedFrame(render, storedFrameSize(turn)), turn), sourcePath, destPath);
  // Source and renderer are shut down while the environment still exists; it is released only when
  // the function returns.
  source->Deinit();
  render->Deinit();
  return saved;
}

// Clears what an earlier export left behind, then ends the job with exactly one finish. Missing
// panorama tags count as an error although the photo itself is already in place.
void RunnableExporter::exportSingleImageJob() {
  untaggedPanorama_.clear();
  saveError_.clear();
  if (!exportSingleImage(param_->filePath, destFile_)) {
    finish(cor::Exporter::kStateError, -1,
           saveError_.isEmpty() ? tr("Failed to export image") : tr("Failed to export image: %1").arg(saveError_));
  } else if (!untaggedPanorama_.isEmpty()) {
    finish(cor::Exporter::kStateError, -1, tr("Failed to write the panorama tags of %1").arg(untaggedPanorama_));
  } else {
    finish(cor::Exporter::kStateFinished, 0, "Finished");
  }
}

// Renders the group's photos one after another on a single environment. A photo that fails is
// counted and skipped, and the first cause is reported at the end, so one bad file does not cost
// the others.
void RunnableExporter::exportPhotoSequence() {
  untaggedPanorama_.clear();
  QDir().mkpath(param_->outputDir);
  std::shared_ptr<Oryol::OffscreenEnv> env;
  std::shared_ptr<orxrender::OffscreenRender> render;
  const auto group = registry_->getSourceGroup(param_->filePath);
  const QStringList paths = group ? group->paths() : QStringList();
  if (paths.isEmpty()) {
    finish(cor::Exporter::kStateError, -1, tr("Failed to export %1 of %2 photos").arg(0).arg(0));
    return;
  }
  // Each wide-angle photo is rendered in the frame it stores and turned
  // upright by its own turn; the renderer is made again when a photo's
  // stored frame has other sides than the one before.
  cv::Size renderSize = storedFrameSize(photoTurn(paths.first()));
  if (!createOffscreenRender(env, render, renderSize)) {
    finish(cor::Exporter::kStateError, -1, tr("Failed to export %1 of %2 photos").arg(paths.size()).arg(paths.size()));
    return;
  }
  // The first photo's kind decides the stabilisation step for the whole series, while
  // createRenderModel looks at each file's own metadata.
  const auto first = MetadataCache::instance().getMetadata(paths.first(), true);
  const int media = mediaKindOf(first);
  // The first photo that failed, with its cause.
  int failed = 0;
  QString failure;
  bool cancelled = false;
  for (int i = 0; i < paths.size(); ++i) {
    // Cancelling takes effect between photos and keeps those already written. It leaves by break
    // so that the renderer is still shut down after the loop.
    if (cancelled_.load()) {
      cancelled = true;
      break;
    }
    const QString& path = paths[i];
    const QString name = QFileInfo(path).fileName();
    const int dot = name.lastIndexOf('.');
    const QString output = param_->outputDir + "/" + (dot < 0 ? name : name.left(dot)) + ".jpg";
    QString why;
    // Checked before any source or model exists for this photo, so the skip has nothing to
    // release.
    if (!wholePhoto(path, why)) {
      ++failed;
      if (failure.isEmpty()) failure = why;
      continue;
    }
    const int32_t turn = photoTurn(path);
    if (storedFrameSize(turn) != renderSize) {
      // A renderer of the other sides on the same environment.
      render->SetRootRenderModel(nullptr);
      render->Deinit();
      renderSize = storedFrameSize(turn);
      // Built directly and not through createOffscreenRender, which would replace the environment
      // as well.
      render = std::make_shared<orxrender::OffscreenRender>(renderSize.width, renderSize.height, true);
      render->Init(env->GetAppContext(), nullptr);
    }
    auto asset = std::make_shared<orxrender::ImageAsset>(local8Bit(path), orxrender::kNoNetworkId);
    auto source = std::make_shared<orxrender::ImageAssetSource>(asset);
    source->appContext = env->GetAppContext();
    source->Init();
    if (source->HasNewFrame()) source->Update();
    const auto model = createRenderModel(asset, true);
    // Set anew for each photo; otherwise renderFrameGroup would find the previous photo's model
    // and keep it.
    render->SetRootRenderModel(model);
    if (param_->stabilization && model) {
      if (media == kPanoramaMedia) {
        if (auto* feature = dynamic_cast<orxrender::StabilizerFeature*>(model.get())) {
          // Puts the photo's own stabiliser in place of the one createRenderModel chose, which for
          // HDR and night groups is the group's.
          feature->SetStabilizer(StabilizerCache::instance().getStabilizer(asset.get(), true));
          feature->SetStabilizerEnabled(true);
        }
      } else if (media == kSphereMedia) {
        // The first photo's default view is applied to all of them, replacing the one
        // createRenderModel set per file, so a stabilised series shares one view. The kind was
        // read from this metadata, so it is not null here.
        setupSphereView(first->GetDefaultViewParam(param_->projectSettings), model, asset);
      }
    }
    renderFrameGroup(asset, source->GetFrameGroup(), render);
    // Cleared per photo so that a cause reported below belongs to this one.
    saveError_.clear();
    if (saveFrame(turnedUpright(readRenderedFrame(render, renderSize), turn), path, output)) {
      // With four photos, saving the second reports 2 / 4 = 0.5.
      emit progressChanged(destFile_, static_cast<double>(i + 1) / paths.size());
    } else {
      ++failed;
      if (failure.isEmpty()) failure = saveError_.isEmpty() ? path : output + ": " + saveError_;
    }
    source->Deinit();
  }
  render->Deinit();
  // Only one outcome is reported, in this order: cancelled, failed photos, missing panorama tags,
  // success.
  if (cancelled) {
    finish(cor::Exporter::kStateCancelled, -1, "Cancel");
  } else if (failed > 0) {
    finish(cor::Exporter::kStateError, -1,
           tr("Failed to export %1 of %2 photos: %3").arg(failed).arg(paths.size()).arg(failure));
  } else if (!untaggedPanorama_.isEmpty()) {
    finish(cor::Exporter::kStateError, -1, tr("Failed to write the panorama tags of %1").arg(untaggedPanorama_));
  } else {
    finish(cor::Exporter::kStateFinished, 0, "Finished");
  }
}

// Decodes the chosen time range and renders each unit with one model, source and renderer kept for
// the whole run. Setup errors end the job before the loop; from there on every exit is a break, so
// the shutdown at the end runs once for each outcome.
void RunnableExporter::exportVideoFrames() {
  const auto metadata = MetadataCache::instance().getMetadata(param_->filePath, true);
  const auto group = registry_->getSourceGroup(param_->filePath);
  QStringList paths = group ? group->paths() : QStringList();
  if (paths.isEmpty()) paths << param_->filePath;
  // A rate of 0 for anything but a video leaves the end time unextended and the expected count at
  // 0, which switches progress reports off.
  const double frameRate = metadata && metadata->IsVideo() ? metadata->GetFrameRate() : 0.0;
  const int64_t start = static_cast<int64_t>(std::llround(static_cast<double>(param_->startTime) * 1000.0));
  // The end is moved on by one frame so that the frame at the end time is still inside the range:
  // at 25 frames per second, an end of 4.0 seconds becomes 40 + 4000 = 4040 milliseconds.
  const int64_t end = static_cast<int64_t>(
      std::llround((frameRate > 0 ? 1000.0 / frameRate : 0.0) + static_cast<double>(param_->endTime) * 1000.0));
  std::shared_ptr<cor::VideoReader> reader;
  // One file goes to the single reader; with two or more, the first two are read as a pair.
  if (paths.size() < 2) {
    reader = std::make_shared<cor::SingleVideoReader>(local8Bit(paths[0]), start, end,
                                                      util::Helpers::exportSourceContext(metadata, group), false);
  } else {
    reader = std::make_shared<cor::CoupleVideoReader>(local8Bit(paths[0]), local8Bit(paths[1]), start, end, nullptr,
                                                      false);
  }
  cor::VideoReaderOptions options;
  options.softwareDecoder = true;
  // A result that tests true is an error here, the reverse of the bool methods in this class.
  if (reader->Init(&options)) {
    finish(cor::Exporter::kStateError, -1, tr("Failed to init video reader."));
    return;
  }
  auto asset = metadata ? std::dynamic_pointer_cast<orxrender::VideoAsset>(metadata->GetAsset()) : nullptr;
  if (!asset) {
    finish(cor::Exporter::kStateError, -1, tr("Failed to init video asset."));
    return;
  }
  double duration = static_cast<double>(param_->endTime - param_->startTime);
  // Without a positive range the whole video's duration is used for the estimate.
  if (duration <= 0) duration = asset->GetDuration();
  // Serves the progress value only and does not limit the loop: 25 frames per second over 2.5
  // seconds give 62.5, rounded up to 63.
  const int64_t expected = static_cast<int64_t>(std::ceil(frameRate * duration));
  QDir().mkpath(param_->outputDir);

  std::shared_ptr<Oryol::OffscreenEnv> env;
  std::shared_ptr<orxrender::OffscreenRender> render;
  // No size is passed, so the renderer has the job's output size and its frames can go to
  // saveFrame without being turned.
  if (!createOffscreenRender(env, render)) {
    finish(cor::Exporter::kStateError, -1, tr("Failed to export image"));
    return;
  }
  render->SetRootRenderModel(createRenderModel(asset));
  auto source = std::make_shared<orxrender::SequenceSource>(false);
  source->appContext = env->GetAppContext();
  source->Init();
  for (int64_t n = 0;; ++n) {
    std::shared_ptr<cor::MediaUnit> unit;
    const auto error = reader->ReadNextUnit(unit);
    // Tested before the read error, so a cancelled job ends as cancelled even if the read failed
    // as well.
    if (cancelled_.load()) {
      finish(cor::Exporter::kStateCancelled, -1, "Cancel");
      break;
    }
    if (error) {
      finish(cor::Exporter::kStateError, -1, tr("Failed to read next unit!"));
      break;
    }
    // No unit and no error marks the end of the range, the one way this loop finishes
    // successfully.
    if (!unit) {
      finish(cor::Exporter::kStateFinished, 0, "Finished");
      break;
    }
    source->PushFrameGroup(
        std::make_shared<cor::VideoSampleGroup>(unit->samples, std::vector<std::shared_ptr<cor::MediaSample>>{}));
    if (source->HasNewFrame()) source->Update();
    render->UpdateFrameGroup(source->GetFrameGroup());
    const QString name = makeFrameFileName(param_->filePath, param_->outputDir, ".jpg");
    if (saveFrame(readRenderedFrame(render), QString(), name) && expected > 0) {
      emit progressChanged(destFile_, static_cast<double>(n) / expected);
    }
  }
  // The model is let go first, while the renderer and its context still exist; source and renderer
  // follow.
  render->SetRootRenderModel(nullptr);
  source->Deinit();
  render->Deinit();
}

}  // namespace atelier
