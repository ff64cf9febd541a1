/*
 * Plays one detected sequence of the current preview in a widget. Start() brings up the renderer,
 * whose setup step builds the delegate and the sphere model, and then prepares a player that
 * pushes its frame groups into the render source. The model lives in a mutex-guarded slot shared
 * by the getter, the destructor and the renderer's cleanup callback. Preparation depends on the
 * renderer having started, so a failed start ends with an error signal and no player.
 */
#include "project/rendering/farsight_clip_previewer.h"

#include "Renderer/HybridRender.h"
#include "RenderModel/RenderModel.h"
#include "Source/SequenceSource.h"
#include "app/atelier_application.h"
#include "av_toolbox/media_sample.h"
#include "farsight/model/tracks_model_serializer.h"
#include "farsight/rendering/farsight_render_delegate.h"
#include "meta_data/corva_metadata.h"
#include "meta_data/metadata_cache.h"
#include "models/farsight_settings.h"
#include "models/project_settings.h"
#include "models/source_group.h"
#include "models/stitching_prefs.h"
#include "project/rendering/farsight_sphere.h"
#include "utilities/offset_helper.h"

namespace atelier {

FarsightClipPreviewer::FarsightClipPreviewer(std::shared_ptr<DetectedObject> sequence,
                                             std::shared_ptr<ProjectSource> project, Oryol::OryolWidget* widget)
    : PreviewerBase(std::move(project), widget), sequence_(std::move(sequence)) {}

FarsightClipPreviewer::~FarsightClipPreviewer() {
  // The renderer stops before the delegate goes: the delegate takes its
  // per-frame callback back, which must not race a running render thread.
  ReleaseAll();
  delegate_.reset();
  // The cleanup callback holds its own copy of the slot pointer, so the model is dropped
  // explicitly here instead of relying on the slot going away with this object.
  std::lock_guard<std::mutex> lock(renderModel_->mutex);
  renderModel_->model.reset();
}

// End minus start, in the sequence's own units: st 2000 and et 5000 give 3000. Without a sequence
// it is 0; the difference is not clamped.
int64_t FarsightClipPreviewer::clipDuration() const { return sequence_ ? sequence_->et - sequence_->st : 0; }

// Swaps only the pointer held here, so clipDuration() follows at once. A delegate that was already
// built received the earlier pointer; the new one is handed over when BuildModelAndDelegate() next
// runs.
void FarsightClipPreviewer::setSequence(std::shared_ptr<DetectedObject> sequence) { sequence_ = std::move(sequence); }

// Returns a shared copy taken under the lock, so the caller's model stays alive even if cleanup
// empties the slot right afterwards. The result is null before the model is built and after
// cleanup.
std::shared_ptr<orxrender::RenderModel> FarsightClipPreviewer::renderModel() const {
  std::lock_guard<std::mutex> lock(renderModel_->mutex);
  return renderModel_->model;
}

std::shared_ptr<FarSightRenderDelegate> FarsightClipPreviewer::farsightDelegate() const {
  return std::dynamic_pointer_cast<FarSightRenderDelegate>(delegate_);
}

void FarsightClipPreviewer::Start() {
  InitRender();
  if (!renderStarted_) {
    emit playPreparedError(-1);
    return;
  }
  // On the GUI thread: the player prepares on its own threads, and no other
  // thread may hold the last reference (the previewer's release touches the
  // widget, which goes with the canvas).
  Prepare();
}

void FarsightClipPreviewer::InitRender() {
  // The cleanup callback captures the slot and not this, so it can empty the slot without touching
  // the previewer. It acts on PRE_CLEANUP alone and ignores other event types.
  renderStarted_ = StartRenderAndWait([this] { BuildModelAndDelegate(); },
                                      [slot = renderModel_](int type) {
                                        if (type != orxrender::HybridRender::PRE_CLEANUP) return;
                                        std::lock_guard<std::mutex> lock(slot->mutex);
                                        slot->model.reset();
                                      });
}

// Callbacks run while callbacksMutex_ is held, so a callback must not take that mutex again on the
// same thread, and a slow one delays whoever wants to change the list. Empty entries are skipped.
void FarsightClipPreviewer::RunFrameCallbacks() {
  std::lock_guard<std::mutex> lock(callbacksMutex_);
  for (const auto& callback : frameCallbacks_) {
    if (callback) callback();
  }
}

void FarsightClipPreviewer::BuildModelAndDelegate() {
  auto delegate = std::make_shared<FarSightRenderDelegate>(render_, sequence_);
  // The source is given a bare pointer as its listener, so this member is what keeps the delegate
  // alive for it.
  delegate_ = delegate;
  source_->SetListener(delegate.get());
  delegate->AddFrameCallback([this] { RunFrameCallbacks(); });

  AtelierApplication* app = AtelierApplication::instance();
  // An empty path skips the metadata lookup, which leaves the offset empty and so selects the
  // equirectangular sphere further down.
  const QString path = app ? app->currentPreview().name : QString();
  const auto metadata = path.isEmpty() ? nullptr : MetadataCache::instance().getMetadata(path, true);
  const auto group = metadata ? metadata->GetSourceGroup() : nullptr;
  FarsightSphereChoice choice;
  choice.offset = metadata ? metadata->GetStoredOffset() : std::string();
  choice.twoFiles = group && group->paths().size() > 1;
  bool selfie = false;
  // Stitching preferences matter only with a stored offset; without one farsightSphereType()
  // returns before it reads them.
  if (!choice.offset.empty()) {
    const auto project = app ? app->currentProjectSettings() : nullptr;
    if (const auto prefs = project ? project->stitchingPrefs() : nullptr) {
      choice.dynamicStitching = prefs->dynamic_stitching;
      choice.imageFusion = prefs->image_fusion;
      choice.skykit = prefs->skykit;
      choice.accessory = prefs->accessory;
      selfie = prefs->is_selfie;
      // Must follow the accessory assignment, because the adjusted offset is computed from that
      // accessory.
      choice.offset = OffsetHelper::protectionCaseOffset(choice.offset, choice.accessory, metadata->GetAsset());
    }
  }
  const auto type = farsightSphereType(choice);
  // An engaged optional overrides the asset's selfie flag even when it holds false; nullopt leaves
  // the flag alone. With skykit set, an offset present and is_selfie false, the override is
  // therefore false, not absent.
  const auto stabilizer =
      farsightStabilizer(metadata, choice.skykit && !choice.offset.empty() ? std::optional<bool>(selfie) : std::nullopt);
  const auto model = makeFarsightSphere(type, stabilizer);
  {
    std::lock_guard<std::mutex> lock(renderModel_->mutex);
    renderModel_->model = model;
  }
  render_->SetRootRenderModel(model);
}

// Trim start of the configuration saved for the previewed clip; 0 if the project, its settings or
// that configuration is absent.
int64_t FarsightClipPreviewer::startPosition() {
  AtelierApplication* app = AtelierApplication::instance();
  const auto project = app ? app->currentProjectSettings() : nullptr;
  if (!project || !project->farsightSettings()) return 0;
  const auto config = project->farsightSettings()->getClipConfig(app->currentPreview().clipId);
  return config ? config->trim_start : 0;
}

void FarsightClipPreviewer::Prepare() {
  CreatePlayer();
  const auto p = player();
  p->SetNotifier(MakeNotifier());
  p->SetVideoRender([this](const std::shared_ptr<cor::VideoSampleGroup>& group) {
    if (source_) source_->PushFrameGroup(group);
  });
  StartPreparing(*p, double(startPosition()));
}

}  // namespace atelier
