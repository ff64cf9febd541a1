/*
 * Drives the project preview by joining a player, a renderer and a ProjectRenderDelegate. Start
 * brings up the renderer, whose setup step creates and connects the delegate, and only then begins
 * preparing playback. Prepare hooks up the player, whose frames pass through OnVideoFrameGroup
 * into source_ for the renderer. The renderer can be given up while the player is held and started
 * again later, with renderReleased_ marking the time between and the camera view saved across it.
 * Most other methods pass requests to the delegate, which may be absent.
 */
#include "project/rendering/project_previewer.h"

#include "Renderer/HybridRender.h"
#include "Source/Asset.h"
#include "Source/SequenceSource.h"
#include "app/atelier_application.h"
#include "av_toolbox/media_sample.h"
#include "llog/llog.h"
#include "meta_data/corva_metadata.h"
#include "meta_data/media_type.h"
#include "meta_data/metadata_cache.h"
#include "models/project_settings.h"
#include "models/workspace_settings.h"
#include "project/rendering/project_render_delegate.h"
#include "project/rendering/project_source.h"

namespace atelier {

ProjectPreviewer::ProjectPreviewer(std::shared_ptr<ProjectSource> project, Oryol::OryolWidget* widget)
    : PreviewerBase(std::move(project), widget) {}

ProjectPreviewer::~ProjectPreviewer() {
  // The player and renderer stop before the runner they call goes.
  ReleaseAll();
  runner_ = nullptr;
}

// Null when there is no delegate, as between ReleaseHeldRenderer and RestoreRenderer, so callers
// test the result.
std::shared_ptr<ProjectRenderDelegate> ProjectPreviewer::projectDelegate() const {
  return std::dynamic_pointer_cast<ProjectRenderDelegate>(delegate_);
}

void ProjectPreviewer::Pause() {
  PreviewerBase::Pause();
  if (auto d = projectDelegate()) d->SetPlaying(false);
}

void ProjectPreviewer::Play() {
  PreviewerBase::Play();
  if (auto d = projectDelegate()) d->SetPlaying(true);
}

void ProjectPreviewer::Stop() {
  PreviewerBase::Stop();
  // Stopping gives up a pending restore: RestoreRenderer then returns at once, and the saved
  // camera is no longer reported.
  renderReleased_ = false;
  if (auto d = projectDelegate()) {
    d->SetPlaying(false);
    d->RequestClearModel();
  }
}

std::vector<cor::TimeScale> ProjectPreviewer::GetTimeScales() { return project_->timeScalesAt(0); }

// While the renderer is released the saved view is reported, so callers still see the last camera.
// Without a delegate otherwise, they get the default one.
CameraTransform ProjectPreviewer::GetCameraTransform() {
  if (renderReleased_) return releasedCamera_;
  auto d = projectDelegate();
  return d ? d->GetCameraTransform() : defaultCameraTransform();
}

void ProjectPreviewer::ClearDragAnimation() {
  if (auto d = projectDelegate()) d->ClearDragAnimation();
}

// The renderer must be up before preparation, since its setup creates the delegate that frames are
// drawn through. If it fails, playPreparedError(-1) is sent and nothing is prepared.
void ProjectPreviewer::Start() {
  InitRender();
  if (!renderStarted_) {
    emit playPreparedError(-1);
    return;
  }
  PrepareOnPool();
}

// Returns true only when this call released the renderer. It declines when the player is not held,
// the renderer is already released or there is none.
bool ProjectPreviewer::ReleaseHeldRenderer() {
  if (!IsPlayerHeld() || renderReleased_ || !render_) return false;
  // The view must be read while the delegate still exists and before renderReleased_ is set, as
  // GetCameraTransform would otherwise return the old saved value.
  releasedCamera_ = GetCameraTransform();
  if (auto d = projectDelegate()) releasedPanoViewMode_ = d->panoViewMode();
  ReleaseRender();
  // The delegate and the source belong to the renderer that went: the next
  // one gets its own.
  delegate_.reset();
  source_.reset();
  renderReleased_ = true;
  return true;
}

// Undoes ReleaseHeldRenderer and does nothing without it. The flag is cleared before the attempt,
// so a failed start is not tried again by a second call.
void ProjectPreviewer::RestoreRenderer() {
  if (!renderReleased_) return;
  renderReleased_ = false;
  renderStarted_ = StartRenderAndWait([this] {
    // Setup has to run first: it creates the new delegate that takes the saved view.
    SetupRenderDelegate();
    if (auto d = projectDelegate()) d->TakeViewOnFirstModel(releasedCamera_, releasedPanoViewMode_);
  });
  if (!renderStarted_) LLOG(ERROR) << "the preview's renderer did not start again after the export";
}

void ProjectPreviewer::InitRender() { renderStarted_ = StartRenderAndWait([this] { SetupRenderDelegate(); }); }

// The mutex is held while the callbacks run and is not recursive, so a callback must not lock it
// again.
void ProjectPreviewer::RunFrameCallbacks() {
  std::lock_guard<std::mutex> lock(callbacksMutex_);
  for (const auto& callback : frameCallbacks_) {
    if (callback) callback();
  }
}

// Runs as the setup step of StartRenderAndWait, for a first start and a restore alike. It expects
// render_ and source_ to exist already.
void ProjectPreviewer::SetupRenderDelegate() {
  auto delegate = std::make_shared<ProjectRenderDelegate>(render_);
  AtelierApplication* app = AtelierApplication::instance();
  const PreviewFilePath preview = app ? app->currentPreview() : PreviewFilePath();
  if (!preview.name.isEmpty()) {
    if (const auto metadata = MetadataCache::instance().getMetadata(preview.name, true)) {
      const auto type = metadata->GetMediaType();
      // The logo settings are applied only to footage of media type 1; for the rest the delegate
      // keeps its own defaults.
      if (type && type->GetCode() == 1) {
        WorkspaceSettings& settings = WorkspaceSettings::instance();
        delegate->SetLogoEnabled(settings.defaultLogoEnabled());
        delegate->SetLogoPath(settings.selectLogoPath().toLocal8Bit().toStdString());
      }
    }
  }
  runner_ = [this] { RunFrameCallbacks(); };
  delegate->AddFrameCallback(runner_);
  qRegisterMetaType<atelier::CameraTransform>("atelier::CameraTransform");
  // Queued, so the slot runs later from this object's event loop and not inside the delegate's
  // emit. That is why the type is registered just above.
  connect(delegate.get(), &ProjectRenderDelegate::cameraTransformChanged, this,
          &ProjectPreviewer::OnCameraTransformChanged, Qt::QueuedConnection);
  // Seekline requests reach the delegate as signals of this object, and its results are passed on
  // as signals in turn.
  connect(this, &ProjectPreviewer::startSeekline, delegate.get(), &ProjectRenderDelegate::OnStartSeekline);
  connect(this, &ProjectPreviewer::stopSeekline, delegate.get(), &ProjectRenderDelegate::OnStopSeekline);
  connect(delegate.get(), &ProjectRenderDelegate::updateSeeklineResult, this, &ProjectPreviewer::updateSeekline);
  connect(delegate.get(), &ProjectRenderDelegate::seeklineFinshed, this, &ProjectPreviewer::seeklineFinshed);
  connect(delegate.get(), &ProjectRenderDelegate::seeklineGaveUp, this, &ProjectPreviewer::seeklineGaveUp);
  connect(delegate.get(), &ProjectRenderDelegate::InitSeeklineFinisned, this,
          &ProjectPreviewer::InitSeeklineFinisned);
  delegate_ = delegate;
  // The source is given a bare pointer, so delegate_ must keep the delegate alive for as long as
  // the source may call it.
  source_->SetListener(delegate.get());
  delegate->SetPreviewModeEnabled(app && app->previewerMode() == 1);
}

// The notifier and the frame callback are set before preparing starts, so that early events and
// frames have somewhere to go.
void ProjectPreviewer::Prepare() {
  CreatePlayer();
  const auto p = player();
  p->SetNotifier(MakeNotifier());
  p->SetVideoRender([this](const std::shared_ptr<cor::VideoSampleGroup>& group) { OnVideoFrameGroup(group); });
  double start = 0.0;
  const auto asset = project_->assetAt(0);
  if (asset && asset->IsVideo()) {
    AtelierApplication* app = AtelierApplication::instance();
    const auto settings = app ? app->currentProjectSettings() : nullptr;
    const double trim = settings ? double(settings->playedTrimStart()) : 0.0;
    start = trim;
    // start holds the trim going in and the mapped time on success; a failed mapping puts it back
    // to 0.0, the beginning. Assets that are not video also start at 0.0.
    if (!p->MapSrcTimeToMediaTime(0, trim, &start)) start = 0.0;
  }
  StartPreparing(*p, start);
}

void ProjectPreviewer::OnVideoFrameGroup(const std::shared_ptr<cor::VideoSampleGroup>& group) {
  if (!group || group->samples.empty() || !group->samples.front()) return;
  const auto asset = project_->assetAt(0);
  if (!asset) return;
  const std::vector<std::string> paths = project_->filePathsAt(0);
  // The clip reader keeps the sample it handed out last and reads its
  // metadata on its own thread to fill gaps, so the sample is left as it is:
  // the render gets a copy carrying the asset and the file in a record of
  // its own.
  const auto& sample = group->samples.front();
  auto meta = sample->GetMeta() ? std::make_shared<cor::MediaSampleMeta>(*sample->GetMeta())
                                : std::make_shared<cor::MediaSampleMeta>();
  meta->extras.emplace("asset", cor::any(asset));
  meta->extras.emplace("url", cor::any(paths.empty() ? std::string() : paths.front()));
  // A decoded frame is preferred. The packet is used only when there is no frame, and a sample
  // with neither gives a copy built from the null frame.
  auto tagged = sample->GetFrame() || !sample->GetPacket() ? std::make_shared<cor::MediaSample>(sample->GetFrame())
                                                           : std::make_shared<cor::MediaSample>(sample->GetPacket());
  tagged->SetAttachment(sample->GetAttachment());
  tagged->SetMeta(meta);
  // The list is copied before its first entry is swapped, so the player's own group stays
  // unchanged. The index is not a constructor argument and has to be carried over separately.
  auto samples = group->samples;
  samples.front() = tagged;
  auto copy = std::make_shared<cor::VideoSampleGroup>(samples, group->csSamples);
  copy->index = group->index;
  // With the renderer released there is no source, and the frame is dropped.
  if (source_) source_->PushFrameGroup(copy);
}

// Mode 1 turns preview mode on with panorama view 0. Mode 0 turns it off and brings back the last
// panorama view used, except for bullet-time footage, which gets view 0. Other modes change
// nothing.
void ProjectPreviewer::OnPreviewerModeChanged() {
  AtelierApplication* app = AtelierApplication::instance();
  auto d = projectDelegate();
  if (!app) return;
  if (app->previewerMode() == 1) {
    if (d) {
      d->SetPanoViewMode(0);
      d->SetPreviewModeEnabled(true);
    }
  } else if (app->previewerMode() == 0) {
    if (!d) return;
    d->SetPreviewModeEnabled(false);
    const auto metadata = MetadataCache::instance().getMetadata(app->currentPreview().name, true);
    const int mode =
        metadata && metadata->IsBulletTime() ? 0 : WorkspaceSettings::instance().lastPreviewPanoMode();
    d->SetPanoViewMode(mode);
  }
}

void ProjectPreviewer::OnKeyframesChanged() {
  if (auto d = projectDelegate()) d->OnKeyframesChanged();
}

// Passes a camera change on only when playback is not running and exactly one keyframe is selected
// whose id has no '-'. The size test must come first, as begin() of an empty set cannot be read.
// The selection is the one at delivery, which may differ from that at the emit.
void ProjectPreviewer::OnCameraTransformChanged(atelier::CameraTransform keyframe, quint64 revision) {
  AtelierApplication* app = AtelierApplication::instance();
  if (!app) return;
  const QSet<QString> selected = app->selectedKeyFrames();
  if (selected.size() == 1 && !selected.begin()->contains('-') && !IsPlaying())
    emit cameraTransformChanged(keyframe, revision);
}

// The signal reaches the delegate through the connection made in SetupRenderDelegate, so without a
// delegate nothing is sent.
void ProjectPreviewer::OnStartSeekline(QRectF roi) {
  if (delegate_) emit startSeekline(roi);
}

void ProjectPreviewer::OnStopSeekline() {
  if (delegate_) emit stopSeekline();
}

}  // namespace atelier
