/*
 * Plays the project's media into a widget, with a player prepared on a pool thread and a renderer
 * fed through a sequence source. Start sets up the renderer and then runs Prepare as a pool task,
 * and whatever replaces or ends the player waits for that task first. An idle player can be held:
 * it is released with its position and volume kept, and the next command brings it back. Commands
 * that arrive meanwhile wait in afterRestore_ and run in order once the player has prepared or
 * failed to. The player pointer is shared between threads and is reached through player() and
 * setPlayer(), which lock it.
 */
#include "project/rendering/previewer_base.h"

#include "project/rendering/preview_screenshot.h"

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <condition_variable>

#include "Core/private/qt/OryolWidget.h"
#include "Renderer/HybridRender.h"
#include "Source/Asset.h"
#include "Source/SequenceSource.h"
#include "Source/VideoAsset.h"
#include "app/atelier_application.h"
#include "llog/llog.h"
#include "meta_data/corva_metadata.h"
#include "meta_data/metadata_cache.h"
#include "models/preview_file_path.h"
#include "models/project_settings.h"
#include "models/source_group.h"
#include "models/source_group_manager.h"
#include "models/stitching_prefs.h"
#include "models/workspace_settings.h"
#include "player/PreviewTracksBuilder.h"
#include "project/project_item.h"
#include "project/rendering/project_source.h"
#include "project/rendering/render_delegate_base.h"
#include "utilities/cuda_context.h"
#include "utilities/helpers.h"
#include "utilities/path_resolver.h"
#include "utilities/pool_task.h"
#include "utilities/raw_image_utils.h"

namespace atelier {

PreviewerBase::PreviewerBase(std::shared_ptr<ProjectSource> project, Oryol::OryolWidget* widget)
    : cuda_(std::make_shared<CudaContext>()), widget_(widget), project_(std::move(project)) {
  cuda_->createContext();
  // A held player's return, told on the player's thread, handled here.
  connect(this, &PreviewerBase::playRestored, this, &PreviewerBase::OnPlayerBack, Qt::QueuedConnection);
  // A failed return counts as a return too; otherwise the waiting commands and the restoring_ flag
  // would stay for good.
  connect(this, &PreviewerBase::playPreparedError, this, &PreviewerBase::OnPlayerBack, Qt::QueuedConnection);
}

// ReleaseAll comes first because it waits for the pool task, which works on the members dropped
// below. The CUDA context goes last, since PlayerOptions gives the player a bare pointer to it.
PreviewerBase::~PreviewerBase() {
  ReleaseAll();
  {
    std::lock_guard<std::mutex> lock(callbacksMutex_);
    frameCallbacks_.clear();
  }
  delegate_.reset();
  project_.reset();
  setPlayer(nullptr);
  source_.reset();
  render_.reset();
  cuda_.reset();
}

// Hands out a counted copy, so a caller can go on using the player after another thread has
// replaced it. Take it once per method rather than calling this for each step.
std::shared_ptr<cor::Previewer2> PreviewerBase::player() const {
  std::lock_guard<std::mutex> lock(playerMutex_);
  return player_;
}

void PreviewerBase::setPlayer(std::shared_ptr<cor::Previewer2> player) {
  std::lock_guard<std::mutex> lock(playerMutex_);
  player_ = std::move(player);
}

void PreviewerBase::Start() {
  InitRender();
  PrepareOnPool();
}

// A restoreAtMs of zero or more asks for a held player's return at that position; a negative one
// is an ordinary start. The wait comes before the write, so no running task reads restoreAtMs_
// while it changes.
void PreviewerBase::PrepareOnPool(double restoreAtMs) {
  WaitForPrepare();
  restoreAtMs_ = restoreAtMs;
  // Every road that ends the previewer waits for the task first.
  prepare_ = std::make_unique<util::PoolTask<void>>([this] { Prepare(); });
}

// On a held player's return startMs is ignored in favour of the held position, the volume is put
// back, and playPrepareStarted is not emitted.
void PreviewerBase::StartPreparing(cor::Previewer2& p, double startMs) {
  if (restoreAtMs_ < 0.0) {
    p.PrepareAsync(startMs);
    emit playPrepareStarted();
    return;
  }
  p.SetVolume(heldVolume_);
  p.PrepareAsync(restoreAtMs_);
  // The mark serves one preparation only. MakeNotifier reads it too, so the notifier has to be
  // made before this call.
  restoreAtMs_ = -1.0;
}

// Returns false and changes nothing about the player if it is already held, absent, playing or
// seeking. The wait makes sure that a player still being made is seen here.
bool PreviewerBase::HoldPlayer() {
  if (IsPlayerHeld()) return false;
  WaitForPrepare();
  const auto p = player();
  if (!p || p->IsPlaying() || p->IsSeeking()) return false;
  // Position and volume are read before Release. The floor of zero keeps a held position apart
  // from -1.0, which stands for no held player: a reported -3 is kept as 0.
  heldAtMs_ = std::max(0.0, p->GetStatus().positionMs);
  heldVolume_ = p->GetVolume();
  p->Release();
  setPlayer(nullptr);
  return true;
}

// heldAtMs_ stays set until OnPlayerBack, so commands given during the return are still queued.
// restoring_ keeps them from starting a second preparation.
void PreviewerBase::ResumePlayer() {
  if (!IsPlayerHeld() || restoring_) return;
  restoring_ = true;
  RestoreRenderer();
  PrepareOnPool(heldAtMs_);
}

// Returns true if the call was queued, and the caller must then return at once, since the call
// runs again later. With no held player it returns false and the caller carries on.
bool PreviewerBase::Deferred(std::function<void()> call) {
  if (!IsPlayerHeld()) return false;
  // The player takes no command before it has prepared.
  afterRestore_.push_back(std::move(call));
  ResumePlayer();
  return true;
}

// Errors of an ordinary preparation arrive here as well and are passed over, as is a late signal
// after ForgetHeldPlayer.
void PreviewerBase::OnPlayerBack() {
  if (!restoring_) return;
  restoring_ = false;
  // Cleared before the calls run, or Deferred would queue each of them again. The swap lets a call
  // queue new ones without touching the list being walked.
  heldAtMs_ = -1.0;
  std::vector<std::function<void()>> calls;
  calls.swap(afterRestore_);
  for (const auto& call : calls) call();
}

// Drops the waiting commands without running them, for the roads on which the player will not come
// back.
void PreviewerBase::ForgetHeldPlayer() {
  heldAtMs_ = -1.0;
  restoring_ = false;
  afterRestore_.clear();
}

// Blocks until the pool task is done. Dropping the task afterwards makes a further call return at
// once.
void PreviewerBase::WaitForPrepare() {
  if (!prepare_) return;
  // The previewer goes on without a player if Prepare threw.
  try {
    prepare_->result();
  } catch (const std::exception& e) {
    LLOG(ERROR) << "preparing the preview failed: " << e.what();
  } catch (...) {
    LLOG(ERROR) << "preparing the preview failed";
  }
  prepare_.reset();
}

// The wait has to come first: the task may be making the very player that is released next, and it
// would otherwise appear after the release.
void PreviewerBase::ReleaseAll() {
  WaitForPrepare();
  ForgetHeldPlayer();
  if (auto p = player()) {
    p->Release();
    setPlayer(nullptr);
  }
  ReleaseRender();
}

void PreviewerBase::ReleaseRender() {
  // The widget's renderer is this previewer's only while it has one: once
  // released, the widget may already show the next previewer's.
  if (render_) {
    // The widget holds a bare pointer to the renderer, so it lets go before the renderer is
    // stopped and destroyed.
    if (widget_) widget_->removeRenderer();
    render_->Pause();
    render_->StopAndReset();
    render_.reset();
  }
}

void PreviewerBase::Release() { ReleaseAll(); }

// Makes and starts the renderer, then returns true once it reports INITED. After a timeout it
// returns false with render_ still set, so ReleaseRender remains to be called. INITED itself is
// not passed to onEvent; the other events are.
bool PreviewerBase::StartRenderAndWait(const std::function<void()>& build, std::function<void(int)> onEvent) {
  // Shared with the listener, which the renderer may call after this returns.
  struct Ready {
    std::mutex mutex;
    std::condition_variable cv;
    bool ready = false;
  };
  auto ready = std::make_shared<Ready>();
  CreateRender();
  // Set before Start, so that an early INITED cannot be missed.
  render_->SetEventListener([ready, onEvent = std::move(onEvent)](orxrender::HybridRender::NotifyType type, int, int,
                                                                   const orxrender::HybridRender::State&) {
    if (type != orxrender::HybridRender::INITED) {
      if (onEvent) onEvent(int(type));
      return;
    }
    std::lock_guard<std::mutex> lock(ready->mutex);
    ready->ready = true;
    ready->cv.notify_all();
  });
  if (build) build();
  render_->Start();
  // The render thread initialises once the widget's display exists; its
  // events need the GUI loop, so wait while serving it, with a limit.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kRenderStartTimeoutMs);
  for (;;) {
    {
      // The lock ends with this block: the listener needs the mutex to set the flag while events
      // are served below.
      std::unique_lock<std::mutex> lock(ready->mutex);
      if (ready->cv.wait_for(lock, std::chrono::milliseconds(5), [&] { return ready->ready; })) return true;
    }
    if (std::chrono::steady_clock::now() > until) {
      LLOG(ERROR) << "the render thread did not start within " << kRenderStartTimeoutMs << " ms";
      return false;
    }
    // Handlers of other pending events can run inside this call, before the method has returned.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
}

void PreviewerBase::Pause() {
  if (auto p = player()) p->Pause();
}

void PreviewerBase::Play() {
  // The qualified name makes the replay run this very version, not an override, which would have
  // done its own part already.
  if (Deferred([this] { PreviewerBase::Play(); })) return;
  if (auto p = player()) p->Play();
}

// A step is dropped, not queued, while a seek is under way. A playing player is paused first, so
// that the step starts from a standing picture.
void PreviewerBase::StepBack(int frames) {
  if (Deferred([this, frames] { PreviewerBase::StepBack(frames); })) return;
  auto p = player();
  if (!p || p->IsSeeking()) return;
  if (p->IsPlaying()) Pause();
  p->StepBack(frames);
}

void PreviewerBase::StepForward(int frames) {
  if (Deferred([this, frames] { PreviewerBase::StepForward(frames); })) return;
  auto p = player();
  if (!p || p->IsSeeking()) return;
  if (p->IsPlaying()) Pause();
  p->StepForward(frames);
}

bool PreviewerBase::IsPlaying() {
  auto p = player();
  return p && p->IsPlaying();
}

void PreviewerBase::SetVolume(double volume) {
  if (Deferred([this, volume] { PreviewerBase::SetVolume(volume); })) return;
  if (auto p = player()) p->SetVolume(volume);
}

// Reading the volume or the position does not bring a held player back; the kept values answer
// instead.
double PreviewerBase::GetVolume() {
  if (IsPlayerHeld()) return heldVolume_;
  auto p = player();
  return p ? p->GetVolume() : 0.0;
}

// With nothing previewed a named picture is still reported as failed, so whoever waits for the
// result hears of it. An empty path gets no report.
void PreviewerBase::TakeScreenShot(const QString& path) {
  if (delegate_)
    delegate_->TakeScreenShot(path);
  else if (!path.isEmpty())
    PreviewScreenShots::instance().report(path, false, QStringLiteral("nothing is previewed"));
}

std::shared_ptr<RenderDelegateBase> PreviewerBase::GetRenderDelegate() { return delegate_; }

// Ends the player and forgets a held one, but unlike ReleaseAll leaves the renderer in place.
void PreviewerBase::Stop() {
  WaitForPrepare();
  ForgetHeldPlayer();
  if (auto p = player()) {
    p->Pause();
    p->Release();
    setPlayer(nullptr);
  }
}

void PreviewerBase::AddFrameCallback(std::function<void()> callback) {
  std::lock_guard<std::mutex> lock(callbacksMutex_);
  frameCallbacks_.push_back(std::move(callback));
}

void PreviewerBase::CreateRender() {
  render_ = std::make_shared<orxrender::HybridRender>();
  render_->SetFps(30);
  const float grey = 26.0f / 255.0f;
  render_->SetClearColor(grey, grey, grey, 1.0f);
  // The widget gets a bare pointer and render_ stays the owner, which is why ReleaseRender must
  // take it back from the widget.
  if (widget_) widget_->setRenderer(render_.get());
  source_ = std::make_shared<orxrender::SequenceSource>(false);
  render_->SetSource(source_);
}

std::map<int, cor::any> PreviewerBase::PlayerOptions() const {
  WorkspaceSettings& settings = WorkspaceSettings::instance();
  std::map<int, cor::any> options;
  options[kOptionHardwareDecoding] = cor::any(settings.hardwareDecodingPreview());
  options[kOptionFixed3] = cor::any(int(0));
  options[kOptionFixed7] = cor::any(true);
  // The context is offered only if it could be made and the setting allows it. It is passed
  // without ownership, so cuda_ has to outlive the player.
  if (cuda_ && cuda_->context() && settings.cudaAccel()) {
    options[kOptionCudaContext] = cor::any(static_cast<void*>(cuda_->context()));
  }
  return options;
}

// The old player is released before the new one takes its place. With no clips the new player
// simply gets no render tracks.
void PreviewerBase::CreatePlayer() {
  if (auto old = player()) old->Release();
  auto p = std::make_shared<cor::Previewer2>();
  setPlayer(p);
  p->SetCacheDir(util::PathResolver::getPreviewerCacheFolder());
  const std::map<int, cor::any> options = PlayerOptions();
  const std::shared_ptr<CorvaMetaData> metadata = GetSourceMetadata();
  p->SetOptions(options);
  p->SetPlayRate(1.0);
  const auto configs = CreateMediaClips();
  if (!configs.empty()) p->BuildRenderTracks(configs);
}

std::shared_ptr<CorvaMetaData> PreviewerBase::GetSourceMetadata() {
  if (!project_) return nullptr;
  const std::vector<std::string> paths = project_->filePathsAt(0);
  if (paths.empty()) return nullptr;
  return MetadataCache::instance().getMetadata(QString::fromLocal8Bit(paths.front().c_str()), true);
}

// Builds the clips of the project's first item only. An empty result means there is no asset, or
// no picture could be had for it.
std::vector<std::shared_ptr<cor::RenderTrackConfig>> PreviewerBase::CreateMediaClips() {
  const std::shared_ptr<orxrender::Asset> asset = project_ ? project_->assetAt(0) : nullptr;
  if (!asset) {
    LLOG(VERBOSE) << "There isn't any items in project source. Render track will be empty!";
    return {};
  }
  const std::vector<std::string> paths = project_->filePathsAt(0);
  const std::vector<int64_t> sizes = project_->mediaSizesAt(0);
  const std::shared_ptr<ProjectItem> item = project_->items().front();
  AtelierApplication* app = AtelierApplication::instance();
  cor::PreviewTracksBuilder builder;

  if (asset->IsVideo()) {
    bool denoise = false;
    // These weights are passed on even without denoising; the project's denoise type replaces
    // them.
    float weight1 = 0.1f, weight2 = 5.0f;
    const std::shared_ptr<ProjectSettings> settings = app ? app->currentProjectSettings() : nullptr;
    const std::shared_ptr<StitchingPrefs> prefs = settings ? settings->stitchingPrefs() : nullptr;
    if (prefs && prefs->denoise_type != 0) {
      denoise = true;
      std::tie(weight1, weight2) = util::Helpers::audioDenoiseWeights(prefs->denoise_type);
    }
    auto* video = dynamic_cast<orxrender::VideoAsset*>(asset.get());
    const bool hasAudio = video && video->HasAudioTrack();
    const double durationMs = video ? video->GetDuration() * 1000.0 : 0.0;
    builder.AddFileClip(paths, hasAudio, double(item->trimStart()), double(item->trimEnd()), durationMs, 0.0,
                        GetTimeScales(), 1.0, 1.0, 1000.0, 1000.0, denoise, sizes, weight1, weight2, 0.0, 0, 0);
    const std::shared_ptr<CorvaMetaData> metadata = GetSourceMetadata();
    // The asset's own audio track counts only if the metadata is absent or also reports audio. An
    // asset with sound whose metadata reports none is muted.
    if (!metadata || metadata->HasAudioTrack()) {
      builder.SetMuteClipAudio(!hasAudio);
      emit audioChanged(hasAudio);
    } else {
      builder.SetMuteClipAudio(true);
      emit audioChanged(false);
    }
    // For this kind of preview the asset alone decides, overriding the choice above. audioChanged
    // is then emitted twice, and the second value is the one that holds.
    if (app && app->currentPreview().type == PreviewKind::kFarsightClip) {
      builder.SetMuteClipAudio(!hasAudio);
      emit audioChanged(hasAudio);
    }
  } else {
    const std::string path = paths.empty() ? std::string() : paths.front();
    std::shared_ptr<AVFrame> frame;
    // A plain picture file goes in by its path. A DNG goes in as a developed frame, and a path
    // that is no file is looked up as a source group, whose processed frame is used.
    if (isExistingFile(path) && !isDngFile(path)) {
      builder.AddImageClip(path, kImageClipDurationMs, 0.0, 30.0, 0);
    } else {
      if (isExistingFile(path)) {
        // The developed DNG (the stacked lens pictures side by side).
        frame = DngUtility::loadConvertedDngAsFrame(path);
      } else if (app && app->sourceGroupManager()) {
        if (auto group = app->sourceGroupManager()->getSourceGroup(QString::fromLocal8Bit(path.c_str())))
          frame = group->processedFrame();
      }
      if (!frame) return {};
      builder.AddImageClip(frame, kImageClipDurationMs, 0.0, 30.0);
    }
  }
  return builder.Build();
}

void PreviewerBase::SeekTo(int64_t ms) {
  if (Deferred([this, ms] { SeekTo(ms); })) return;
  if (auto p = player()) p->Seek(double(ms));
}

// Seeks by a time in the project's sources: locate finds the item and the offset within it, and
// the player maps that pair to its own media time.
void PreviewerBase::SeekToSourceTime(int64_t ms) {
  if (Deferred([this, ms] { SeekToSourceTime(ms); })) return;
  auto p = player();
  if (!p) return;
  const ProjectSource::ItemLocation at = project_->locate(ms);
  // Starts as the given time, so this is what is sought if the mapping leaves it untouched. The
  // seek drops the fraction: 1234.7 becomes 1234.
  double result = double(ms);
  int index = at.item ? at.index : 0;
  const double inItem = at.item ? double(at.offsetMs) : 0.0;
  p->MapSrcTimeToMediaTime(index, inItem, &result);
  p->Seek(double(int64_t(result)));
}

double PreviewerBase::GetCurrentTime() {
  if (IsPlayerHeld()) return heldAtMs_;
  auto p = player();
  return p ? p->GetStatus().positionMs : 0.0;
}

cor::Previewer2::Notifier PreviewerBase::MakeNotifier() {
  // The player's Release waits for its dispatcher, and the previewer releases
  // its player before it goes, so the notifier never outlives it.
  PreviewerBase* self = this;
  // Read now and kept in the notifier, because StartPreparing resets the member before the
  // player's answer arrives.
  const bool restoring = restoreAtMs_ >= 0.0;
  return [self, restoring](cor::Previewer2*, cor::PreviewerNotifyType kind, int code, int, const std::string&,
                           const std::string& desc, const cor::any&) {
    switch (kind) {
      case cor::PreviewerNotifyType::PREPARE:
        // A held player's return is told by playRestored alone, so listeners to
        // playPrepareFinished do not take it for a new preview. A failure gives playPreparedError
        // in both cases.
        if (code == 0 && restoring) {
          emit self->playRestored();
        } else if (code == 0) {
          emit self->playPrepareFinished();
        } else {
          emit self->playPreparedError(code);
        }
        break;
      case cor::PreviewerNotifyType::COMPLETE: emit self->playCompleted(); break;
      case cor::PreviewerNotifyType::SEEK: emit self->playSeeked(); break;
      case cor::PreviewerNotifyType::FAIL: emit self->playError(code, desc); break;
      default: break;
    }
  };
}

}  // namespace atelier
