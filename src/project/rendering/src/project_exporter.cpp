/*
 * Runs one export of a project: it takes the source's clips, adjusts them to the export
 * parameters, hands them to a cor::RenderExporter and answers that exporter's questions through
 * callbacks. The constructor does all the wiring, and Start only checks the footage and the logo
 * before setting the exporter going. While it runs, the callbacks read param_ to choose the pixel
 * format, codec, container tags and per-frame render options. Start's lens check may change param_
 * first, so it has to come before the encoder is configured. States and progress come back through
 * HandleState and ProgressHandler, which turn them into Qt signals.
 */
#include "project/rendering/project_exporter.h"

#include <Engine/Offscreen/OffscreenEnv.h>
#include <Renderer/OffscreenRender.h>
#include <av_toolbox/media_asset.h>
#include <av_toolbox/setting_keys.h>
#include <exporter/renderExporter.h>
#include <llog/llog.h>

#include "LensOffset/OffsetCheck.h"
#include "Source/Asset.h"
#include "meta_data/metadata_cache.h"
#include "models/workspace_settings.h"
#include "rir/whole_picture.h"
#include "project/rendering/default_frame_mapper.h"
#include "utilities/cuda_context.h"
#include "utilities/helpers.h"
#include "utilities/path_resolver.h"

extern "C" {
#include <libavcodec/codec_id.h>
}

namespace atelier {
namespace {

using Key = cor::InputSettingKey;

// Spherical tags by the record's stereo layout flags, first match wins.
struct StereoTags {
  // A bit mask, not a single value: one shared bit with the layout is enough to match the row.
  int32_t flags;
  const char* projection;
  const char* stereo;
};
// Row order decides when a layout has bits from several rows: 4 | 16 = 20 takes the first row,
// tiled top-bottom. A layout of 64 shares no bit with any row, so it gets no spherical tags.
constexpr StereoTags kStereoTags[] = {
    {4 | 8, "tiled equirectangular", "top-bottom"},
    {16 | 32, "equirectangular", "top-bottom"},
    {1 | 2, "tiled equirectangular", "left-right"},
};

}  // namespace

// Both source and param must be non-null, as they are used unchecked. The clip list has to be
// final before the exporter is built from it, so denoising and the auto-framing rebuild come
// first.
ProjectExporter::ProjectExporter(const std::shared_ptr<ProjectSource>& source,
                                 std::shared_ptr<PersistentExportParam> param, std::shared_ptr<CudaContext> cudaContext)
    : param_(std::move(param)), cudaContext_(std::move(cudaContext)) {
  clips_ = source->buildExporterClips();
  if (param_->denoiseType != 0) {
    const auto [background, voice] = util::Helpers::audioDenoiseWeights(param_->denoiseType);
    for (const auto& clip : clips_) {
      // Clips of other kinds fail the cast and are left as they are.
      if (auto* file = dynamic_cast<cor::ExporterFileClip*>(clip.get())) {
        file->denoiseAudio = true;
        file->denoiseBgmWeight = background;
        file->denoiseVoiceWeight = voice;
      }
    }
  }
  // For this kind each file clip is replaced by a plain one with an empty list of speed segments,
  // so the source's speed changes are not carried over. What the constructor does not take is
  // copied by hand, and a new clip field that matters here must be added to the copies. The
  // denoise values set above survive only because this step comes after them.
  if (param_->exportKind == PersistentExportParam::AutoFramingClip) {
    for (auto& clip : clips_) {
      const auto* old = dynamic_cast<cor::ExporterFileClip*>(clip.get());
      if (!old) continue;
      auto plain = std::make_shared<cor::ExporterFileClip>(old->urls, old->start, old->end,
                                                           std::vector<cor::ClipSpeedSegment>{}, old->sourceContext);
      plain->type = cor::kExporterFileClip;
      plain->denoiseAudio = old->denoiseAudio;
      plain->denoiseBgmWeight = old->denoiseBgmWeight;
      plain->denoiseVoiceWeight = old->denoiseVoiceWeight;
      plain->mediaDataLength = old->mediaDataLength;
      // This drops the list's hold on the old clip, which old still points into, so the reads from
      // old must all come before it.
      clip = std::move(plain);
    }
  }
  // The cut-scene cache goes to the program's cache folder, never to the
  // folder the program was started from.
  if (param_->exporterInfo && param_->exporterInfo->cacheDir.empty())
    param_->exporterInfo->cacheDir = util::PathResolver::getExportCacheFolder();
  exporter_ = std::make_shared<cor::RenderExporter>(clips_, source->backgroundMusic(), param_->exporterInfo);
  // The callbacks capture a bare this, so the exporter must not call them once this object has
  // gone.
  exporter_->SetConfigureRenderCallback(
      [this](const cor::ClipInfo& clip, std::shared_ptr<cor::FrameRenderInfo>& info,
             const cor::TransformRenderInfo& transform) { return ConfigureRender(clip, info, transform); });
  exporter_->SetClipFinishedCallback([this](int32_t) {
    if (render_) render_->ClipFinished();
    return true;
  });
  exporter_->SetMetadataSettingsCallback([this](cor::InputSettings& s) { FillContainerMetadata(s); });
  exporter_->SetPixelFormatCallback([this](AVPixelFormat& format) { ConfigureVideoEncoder(format); });
  exporter_->SetDecoderSettingsCallback(
      [this](int32_t clip, cor::OutputSettings& s) { ConfigureDecoderSettings(clip, s); });
  exporter_->SetEncoderSettingsCallback([this](cor::InputSettings& s) { ConfigureEncoderSettings(s); });
  exporter_->stateCallback = [this](cor::Exporter::State state, int32_t addition,
                                    const std::shared_ptr<cor::Error>& error) { HandleState(state, addition, error); };
  exporter_->progressCallback = [this](double progress) { ProgressHandler(progress); };
  exporter_->SetFrameMapper(std::make_shared<DefaultFrameMapper>());
}

// param_ is let go after exporter_, because the exporter's callbacks read it without a null check.
ProjectExporter::~ProjectExporter() {
  cudaContext_.reset();
  render_.reset();
  exporter_.reset();
  param_.reset();
}

// The lens check goes first because it may alter the parameters the export then reads. If the logo
// fails, the caller gets exportFinished with an error from inside this call and the exporter is
// not started.
void ProjectExporter::Start() {
  checkLensOffset();
  // A picture the export is asked to draw in is decoded whole before
  // anything is read or written: one that cannot be drawn refuses the
  // export, where the render would leave it out and say so in its log only.
  if (param_ && param_->logoEnabled) {
    std::string why;
    if (!rir::PictureDecodesWhole(param_->logoPath.toLocal8Bit().toStdString(), &why)) {
      const QString desc = tr("The logo cannot be drawn into the export: %1").arg(QString::fromStdString(why));
      LLOG(ERROR) << "ProjectExporter: " << desc.toStdString();
      emit exportFinished(cor::Exporter::kStateError, 0, desc);
      return;
    }
  }
  if (exporter_) exporter_->Start();
}

// Decides whether the footage can be stitched. If it cannot, the export still goes ahead, but as a
// plain picture, with the reason kept in plainPictureNote_ for the finishing message. Missing
// metadata or media type ends the check with nothing changed.
void ProjectExporter::checkLensOffset() {
  // Cleared first so that a note from an earlier Start is not reported again.
  plainPictureNote_.clear();
  if (!param_ || param_->filePath.isEmpty()) return;
  const std::shared_ptr<CorvaMetaData> metadata = MetadataCache::instance().getMetadata(param_->filePath, true);
  if (!metadata || !metadata->GetMediaType()) return;
  // Panoramic footage is stitched from its two lenses; equirectangular,
  // flat and single-lens footage needs no pair. A camera's own recording
  // whose lens record was lost with its trailer (damaged or cut off) holds
  // the lens pair all the same, whatever its frame size suggests.
  const bool panorama = metadata->GetMediaType()->GetCode() == 1;
  const bool lostTrailer =
      !panorama && !metadata->HasOffset() && metadata->GetAsset() && metadata->GetAsset()->IsCameraNativeFile();
  if (!panorama && !lostTrailer) return;
  std::string why;
  // A lost trailer already gives the reason. Otherwise the offset is checked for two lenses:
  // success leaves the method, and failure has filled why for the note below.
  if (lostTrailer)
    why = "the camera file has no readable trailer with its lens record";
  else if (cor::CheckLensOffset(metadata->GetOffset(param_->accessory), 2, why))
    return;
  // The render falls back to the frames as they are: said here, and the
  // file is not tagged as a 360-degree video.
  plainPictureNote_ = tr("Exported as a plain picture, not stitched: %1").arg(QString::fromStdString(why));
  LLOG(WARNING) << "ProjectExporter: " << param_->filePath.toLocal8Bit().constData() << ": "
                << plainPictureNote_.toStdString();
  param_->spherical = false;
  // 64 matches no row of kStereoTags, so ConfigureEncoderSettings writes neither projection nor
  // stereo type. The parameters are shared with the caller, who sees these changes too.
  param_->stereoLayout = 64;
  if (param_->exporterInfo) param_->exporterInfo->spherical = false;
  emit plainPictureExport(plainPictureNote_);
}

void ProjectExporter::Cancel() {
  if (exporter_) exporter_->Cancel();
}

// A second call does nothing. Afterwards Cancel has no effect and Start runs its checks without
// exporting.
void ProjectExporter::Release() {
  if (!exporter_) return;
  exporter_->Release();
  exporter_.reset();
}

// Returns null when there is no context or when the user has turned CUDA off. The setting is read
// at each call, so a change counts from the next one.
void* ProjectExporter::AvailableCudaContext() const {
  if (!cudaContext_ || !cudaContext_->context() || !WorkspaceSettings::instance().cudaAccel()) return nullptr;
  return cudaContext_->context();
}

// Fills in the render options from the parameters, and returns false when there is no info to
// fill.
bool ProjectExporter::ConfigureRender(const cor::ClipInfo&, std::shared_ptr<cor::FrameRenderInfo>& info,
                                      const cor::TransformRenderInfo&) {
  if (!info) return false;
  if (param_->slowMotionPadding) {
    info->extentLeft = info->extentRight = info->extentTop = info->extentBottom = PersistentExportParam::kPaddingPixels;
  }
  info->render = render_;
  info->hdr = param_->enableHuelift;
  info->superNight = param_->enableSuperNight;
  info->denoise = param_->enableDenoise;
  // Any non-zero setting is reduced to 1, so a setting of 2 also gives 1.
  info->accelType = WorkspaceSettings::instance().imageProcessingAccelType() != 0 ? 1 : 0;
  LLOG(INFO) << "enable hdr: " << int(info->hdr) << ", enable super night: " << int(info->superNight)
             << ", enable denoise: " << int(info->denoise);
  info->hdrStrength = static_cast<float>(param_->hdrStrength);
  info->denoiseLevel = static_cast<float>(param_->denoiseLevel);
  LLOG(INFO) << "denois level: " << info->denoiseLevel << ", hdr strength: " << info->hdrStrength;
  return true;
}

// Builds a short-lived offscreen renderer at the export size just to ask which pixel format it
// settles on, with NV12 as the fallback. The environment is declared before the renderer, so it is
// destroyed after it.
int32_t ProjectExporter::ResolveEncoderPixelFormat() const {
  auto env = std::make_shared<Oryol::OffscreenEnv>(nullptr, WorkspaceSettings::instance().enableMsaa() ? 4 : 1);
  if (!env->IsValid()) {
    LLOG(ERROR) << "no offscreen environment to probe the encoder's pixel format; NV12 is kept";
    return AV_PIX_FMT_NV12;
  }
  // The exporter's own size takes precedence over the one in the parameters.
  const int32_t width = param_->exporterInfo ? param_->exporterInfo->width : param_->width;
  const int32_t height = param_->exporterInfo ? param_->exporterInfo->height : param_->height;
  auto render = std::make_shared<orxrender::OffscreenRender>(width, height, true);
  render->Init(env->GetAppContext(), AvailableCudaContext());
  const int format = render->ResolvePixelFormat({AV_PIX_FMT_NV12});
  render->Deinit();
  return format < 0 ? AV_PIX_FMT_NV12 : format;
}

// Format 2, which ConfigureEncoderSettings encodes as ProRes, takes precedence over the software
// encoder choice. The renderer is probed only when neither applies.
void ProjectExporter::ConfigureVideoEncoder(AVPixelFormat& format) {
  if (param_->encodingFormat == 2) {
    format = AV_PIX_FMT_UYVY422;
  } else if (param_->exporterInfo && param_->exporterInfo->softwareEncoder) {
    format = AV_PIX_FMT_YUV420P;
  } else {
    format = static_cast<AVPixelFormat>(ResolveEncoderPixelFormat());
    // These two name hardware surfaces rather than a pixel layout in memory, so the encoder is
    // given NV12 instead.
    if (format == AV_PIX_FMT_CUDA || format == AV_PIX_FMT_VIDEOTOOLBOX) format = AV_PIX_FMT_NV12;
  }
  LLOG(INFO) << "Configure video encoder format: " << int(format);
}

// Encoding formats other than 1 and 2 leave the codec in the settings as it was.
void ProjectExporter::ConfigureEncoderSettings(cor::InputSettings& settings) {
  if (void* cuda = AvailableCudaContext()) cor::SetSetting<Key::kExternalHWAccelContext>(settings, cuda);
  if (param_->encodingFormat == 1) {
    cor::SetSetting<Key::kCodecID>(settings, AV_CODEC_ID_HEVC);
    cor::SetSetting<Key::kVideoPreset>(settings, std::string("fast"));
    cor::SetSetting<Key::kVideoTune>(settings, std::string("zerolatency"));
  } else if (param_->encodingFormat == 2) {
    cor::SetSetting<Key::kCodecID>(settings, AV_CODEC_ID_PRORES);
    cor::SetSetting<Key::kProresPreferApple>(settings, true);
  }
  for (const StereoTags& tags : kStereoTags) {
    if ((param_->stereoLayout & tags.flags) == 0) continue;
    cor::SetSetting<Key::kSphericalProjection>(settings, std::string(tags.projection));
    cor::SetSetting<Key::kStereoType>(settings, std::string(tags.stereo));
    break;
  }
  // Both sides must exceed 4096: 5760 x 5760 with layout 16 gets four threads and the fast preset,
  // while 4096 x 4096 does not.
  if ((param_->stereoLayout & (16 | 32)) != 0 && param_->width > 4096 && param_->height > 4096) {
    cor::SetSetting<Key::kVideoThreads>(settings, 4);
    cor::SetSetting<Key::kVideoPreset>(settings, std::string("fast"));
  }
}

// Carries the source's creation time into the export. A source without one gets the current time,
// but a source that fails to load adds no metadata at all.
void ProjectExporter::FillContainerMetadata(cor::InputSettings& settings) {
  cor::MediaAsset source(param_->filePath.toLocal8Bit().toStdString());
  // Only the container's tags are read: an H.264 or HEVC track need not be
  // decoded to find its parameters (the reader opens the source in full).
  source.SetFastParse(true);
  if (source.Load(cor::kNoNetworkId)) return;
  std::string creation = source.GetMetadata()["creation_time"];
  if (creation.empty()) creation = util::Helpers::currentDateTimeText();
  cor::SetSetting<Key::kMetadata>(settings, cor::MetadataPairs{{"creation_time", creation}});
}

// The clip index is ignored: each clip gets the same context, or none when CUDA is unavailable.
void ProjectExporter::ConfigureDecoderSettings(int32_t, cor::OutputSettings& settings) {
  if (void* cuda = AvailableCudaContext()) {
    cor::SetSetting<cor::OutputSettingKey::kExternalHWAccelContext>(settings, cuda);
  }
}

// Finished and cancelled end in exportFinished with code 0. States other than those and error
// become warnings. An error with addition 1 goes out as exportFailed, and other errors as
// exportFinished with their code and text.
void ProjectExporter::HandleState(cor::Exporter::State state, int32_t addition,
                                  const std::shared_ptr<cor::Error>& error) {
  // Qt needs argument types registered before a queued connection can carry them, so this precedes
  // the emits.
  cor::RegisterExporterMetaTypes();
  if (state == cor::Exporter::kStateFinished) {
    emit exportFinished(state, 0, plainPictureNote_.isEmpty() ? QString("Finished") : plainPictureNote_);
  } else if (state == cor::Exporter::kStateCancelled) {
    emit exportFinished(state, 0, "Cancel");
  } else if (state != cor::Exporter::kStateError) {
    emit exportWarned(state, addition);
  } else if (addition == 1) {
    if (error) {
      LLOG(ERROR) << "Error occurred for exporting: " << *error;
    } else {
      LLOG(ERROR) << "Error occurred for exporting: ";
    }
    emit exportFailed(1);
  } else {
    emit exportFinished(state, error ? error->code : 0, error ? QString::fromStdString(error->desc) : QString());
  }
}

void ProjectExporter::ProgressHandler(double progress) {
  // Every fifth step is told, and always the end, whatever the count of
  // frames before it.
  if (progressCalls_.fetch_add(1) % 5 != 0 && progress < 1.0) return;
  LLOG(INFO) << "export progress: " << progress;
  emit progressChanged(progress);
}

}  // namespace atelier
