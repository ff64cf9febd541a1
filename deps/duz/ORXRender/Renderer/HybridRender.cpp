/*
 * Runs a render loop that takes frames from a source, hands them to a render model and draws them
 * through a scene renderer or, while one is present, a capturer. Control calls set a state at once
 * but do their real work as tasks on the render thread, where OnInit, OnRunning and OnCleanup do
 * the graphics work. Source and model can be set early; they are prepared on the first running
 * frame, or at once if that has passed. A frame is drawn only when something changed, so code that
 * alters the picture must leave a mark such as redrawRequested_ or modelDirty_.
 */
#include "Renderer/HybridRender.h"

#include <chrono>
#include <future>
#include <utility>

#include "Core/AppContext.h"
#include "Core/Core.h"
#include "Engine/Control/InteractionDispatcher.h"
#include "Gfx/Gfx.h"
#include "Input/Input.h"
#include "RenderModel/RenderModel.h"
#include "Renderer/SceneRenderer.h"
#include "Source/Source.h"
#include "llog/llog.h"

namespace orxrender {

const char* HybridRender::NotifyTypeName(int code) {
  switch (code) {
    case INITED: return "INITED";
    case PRE_CLEANUP: return "PRE_CLEANUP";
    case SOURCE_PREPARED: return "SOURCE_PREPARED";
    case SOURCE_EOS: return "SOURCE_EOS";
    case SOURCE_DESTROY: return "SOURCE_DESTROY";
    case RENDERMODEL_CREATED: return "RENDERMODEL_CREATED";
    case RENDERMODEL_DESTROYED: return "RENDERMODEL_DESTROYED";
    default: return "Unknown";
  }
}

// Scales and shifts the viewport so that the region, given in fractions of the display, fills the
// whole display. For 1920x1080 and region (0.5, 0, 0.5, 1) the result is (-1920, 0, 3840, 1080):
// the left half falls off screen and the right half covers it.
glm::vec4 HybridRender::DisplayViewport(float width, float height, const glm::vec4& region) {
  const float w = region[2], h = region[3];
  // Written as a negated test so that a NaN size, like a zero or negative one, also gives the
  // plain full viewport and the divisions below never see zero.
  if (!(w > 0.0f && h > 0.0f)) return glm::vec4(0.0f, 0.0f, width, height);
  return glm::vec4(-(width / w * region[0]), -(height / h * region[1]), width * width / w, height * height / h);
}

HybridRender::HybridRender() : HybridRender(nullptr) {}

HybridRender::HybridRender(Oryol::PlatformData* platformData)
    : Oryol::App(platformData), sceneRenderer_(std::make_unique<SceneRenderer>()) {
  sceneRenderer_->SetDownsample(false);
  StartMainLoop();
  Pause();
}

HybridRender::~HybridRender() {
  // Goes first because the reset inside StopMainLoop still uses the dispatcher, the model and the
  // scene renderer that are released below.
  if (IsMainLoopRunning()) StopMainLoop();
  dispatcher_.reset();
  rootRenderModel_.reset();
  sceneRenderer_.reset();
  setSourceHandle(nullptr);
  capturer_.reset();
}

// Calls the listener synchronously on the calling thread, so a slow listener holds up the step
// that reports.
void HybridRender::notify(NotifyType type) {
  if (listener_) listener_(type, 0, 0, State());
}

void HybridRender::SetClearColor(float r, float g, float b, float a) {
  sceneRenderer_->SetClearColor(r, g, b, a);
  // Without this mark OnRunning would find nothing changed and keep the picture with the old
  // colour.
  redrawRequested_ = true;
}

void HybridRender::SetFpsLogEnabled(bool enabled) { sceneRenderer_->SetFpsLogEnabled(enabled ? 1 : 0); }

glm::vec2 HybridRender::GetDisplaySize() const {
  CHECK(appContextPtr() != nullptr) << "this->appContext";
  const Oryol::DisplayInfo& info = gfx()->DisplayInfo();
  return glm::vec2(float(info.FramebufferWidth), float(info.FramebufferHeight));
}

// The callback runs with this mutex held, so a call from another thread waits until a running
// callback has returned. The mutex is recursive because the callback may call this method itself.
void HybridRender::SetFrameCallback(FrameCallback callback) {
  std::lock_guard<std::recursive_mutex> lock(frameCallbackMutex_);
  frameCallback_ = std::move(callback);
}

bool HybridRender::PostTask(std::function<void()> task, int32_t delayMs) {
  // Posted work may change what is drawn: the next frame draws.
  return core()->PostClosure(
      [this, task = std::move(task)] {
        // The mark is set after the task, so a frame cannot use it up before the task's changes
        // are in place.
        task();
        redrawRequested_ = true;
      },
      delayMs);
}

// Tied to the "Init" event that OnInit signals once graphics, input, dispatcher and shader cache
// are set up.
bool HybridRender::PostAfterInit(std::function<void()> message) {
  return core()->PostAfterEvent("Init", std::move(message));
}

// state_ changes at once on the caller's thread, while running_ and the blocked state change later
// in the task; until then OnRunning still draws nothing.
void HybridRender::Start() {
  LLOG(INFO) << "Start render: " << static_cast<const void*>(this);
  state_ = kStarted;
  PostTask([this] {
    running_ = true;
    if (IsStateBlocked(Oryol::AppState::Running)) UnblockState(Oryol::AppState::Running);
  });
}

void HybridRender::Pause() {
  LLOG(INFO) << "Pause render: " << static_cast<const void*>(this);
  if (state_ != kStarted) return;
  state_ = kPaused;
  PostTask([this] {
    running_ = false;
    blockRunning();
  });
}

// A paused renderer is already blocked; the app's set takes a state once.
void HybridRender::blockRunning() {
  if (!IsStateBlocked(Oryol::AppState::Running)) BlockState(Oryol::AppState::Running);
}

// Must run on the render thread. The model and source are released before the scene renderer is
// cleaned up, and source_ is dropped only after releaseSource has used it. Clearing drawn_ makes
// the next frame draw even if size and region match the last picture.
void HybridRender::reset() {
  releaseRootModel();
  releaseSource();
  if (resourcesInitialised_) sceneRenderer_->Cleanup();
  blockRunning();
  running_ = false;
  setSourceHandle(nullptr);
  drawn_ = false;
}

void HybridRender::StopAndReset() {
  LLOG(INFO) << "Stop and reset render: " << static_cast<const void*>(this) << "...";
  if (IsInsideRenderThread()) {
    // Posting and waiting here would wait for this very thread.
    reset();
  } else {
    // Held by a shared pointer because a std::function must be copyable and a promise is not.
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    if (PostTask([this, done] {
          reset();
          done->set_value();
        })) {
      // Waits only if the task was accepted; otherwise nobody would fulfil the promise and this
      // would block forever.
      finished.wait();
    }
  }
  state_ = kStopped;
  LLOG(INFO) << "Stop and reset render: " << static_cast<const void*>(this) << "complete. ";
}

void HybridRender::StopMainLoop() {
  if (!IsMainLoopRunning()) return;  // stopped already
  StopAndReset();
  Oryol::App::StopMainLoop();
}

void HybridRender::prepareSource() {
  if (!source_) return;
  source_->appContext = appContextPtr();
  source_->Init();
  notify(SOURCE_PREPARED);
}

// Deinitialises the source but keeps the handle, so callers replace source_ afterwards through
// setSourceHandle.
void HybridRender::releaseSource() {
  if (!source_) return;
  source_->Deinit();
  notify(SOURCE_DESTROY);
}

// Needs the dispatcher from OnInit. The area is attached first and then sized to the framebuffer;
// later size changes arrive through the display event.
void HybridRender::prepareRootModel() {
  if (!rootRenderModel_) return;
  rootRenderModel_->Init(appContextPtr());
  rootRenderModel_->AttachInteractionArea(dispatcher_.get());
  const glm::vec2 size = GetDisplaySize();
  rootRenderModel_->AdjustInteractionArea(dispatcher_.get(), 0.0f, 0.0f, size.x, size.y, 0);
}

// Outside the render thread the model is only let go, with no detaching and no notification.
void HybridRender::releaseRootModel() {
  if (rootRenderModel_ && IsInsideRenderThread()) {
    rootRenderModel_->DetachInteractionArea(dispatcher_.get());
    notify(RENDERMODEL_DESTROYED);
  }
  rootRenderModel_.reset();
}

// From another thread the call reposts itself and returns before the source is in place, so
// GetSource may still give the old one. While stopped, or before the first running frame, the
// source is only stored and OnRunning prepares it later.
void HybridRender::SetSource(const std::shared_ptr<Source>& source) {
  if (source) source->SetRealtime(true);
  if (!IsInsideRenderThread() && state_ != kStopped) {
    // The render thread must never see its source change under it.
    PostTask([this, source] { SetSource(source); });
    return;
  }
  // Must come before the handle is swapped, since releaseSource acts on whatever source_ holds.
  if (IsInsideRenderThread() && resourcesInitialised_ && source_) releaseSource();
  setSourceHandle(source);
  if (IsInsideRenderThread() && resourcesInitialised_) {
    prepareSource();
    modelDirty_ = true;
  }
}

std::shared_ptr<Source> HybridRender::GetSource() const {
  std::lock_guard<std::mutex> lock(sourceMutex_);
  return source_;
}

void HybridRender::setSourceHandle(std::shared_ptr<Source> source) {
  std::shared_ptr<Source> previous;
  {
    std::lock_guard<std::mutex> lock(sourceMutex_);
    // The old source moves into a variable declared outside the locked block, so it outlives the
    // lock and is released when the function returns.
    previous = std::exchange(source_, std::move(source));
  }
  // The old source goes outside the lock (its destructor may take locks of
  // its own).
}

std::shared_ptr<RenderModel> HybridRender::GetRootRenderModel() {
  if (state_ != kStopped && !IsInsideRenderThread()) {
    LLOG(WARNING) << "get render model outside render thread after started is not safe";
  }
  return rootRenderModel_;
}

// Unlike SetSource, a call from another thread is refused rather than posted, unless the renderer
// is stopped.
void HybridRender::SetRootRenderModel(const std::shared_ptr<RenderModel>& model) {
  if (state_ != kStopped && !IsInsideRenderThread()) {
    LLOG(ERROR) << "can't set render model in non-render thread after started";
    return;
  }
  releaseRootModel();
  rootRenderModel_ = model;
  if (IsInsideRenderThread() && resourcesInitialised_) {
    prepareRootModel();
    modelDirty_ = true;
  }
}

// May be called from any thread: it only stores the capturer, and OnRunning initialises and runs
// it. Snapshots and recordings share the one slot, so a second request is dropped while one is
// present.
void HybridRender::SnapShot(const SnapShotRequest& request) {
  std::lock_guard<std::mutex> lock(captureMutex_);
  if (capturer_) {
    LLOG(ERROR) << "There is still a running capturer!";
    return;
  }
  capturer_ = std::make_unique<HybridRenderCapturer>(request);
}

void HybridRender::StartRecording(const SnapShotRequest& request) {
  if (!IsInsideRenderThread()) {
    LLOG(ERROR) << "can't StartRecording in non-render thread after started";
    return;
  }
  std::lock_guard<std::mutex> lock(captureMutex_);
  if (capturer_) {
    LLOG(ERROR) << "There is still a running capturer!";
    return;
  }
  capturer_ = std::make_unique<HybridRenderCapturer>(request);
}

// Empties the shared slot, so a snapshot still waiting there is dropped too.
void HybridRender::StopRecording() {
  if (!IsInsideRenderThread()) {
    LLOG(ERROR) << "can't StopRecording in non-render thread after started";
    return;
  }
  std::lock_guard<std::mutex> lock(captureMutex_);
  capturer_.reset();
}

bool HybridRender::HasCapturer() {
  std::lock_guard<std::mutex> lock(captureMutex_);
  return capturer_ != nullptr;
}

Oryol::AppState::Code HybridRender::OnInit() {
  Oryol::GfxSetup setup = Oryol::GfxSetup::WindowSetup(width_, height_, name_.c_str());
  setup.DepthFormat = Oryol::PixelFormat::D16;
  gfx()->Setup(setup);
  input()->Setup(appContextPtr());
  dispatcher_ = std::make_unique<Oryol::InteractionDispatcher>(true, appContextPtr());
  if (interactionEnabled_) {
    dispatcher_->Activate();
  } else {
    dispatcher_->DeActivate();
  }
  // Input may move the view or anything else the model reacts to; a mouse
  // moving with no button held changes nothing.
  input()->SubscribeEvents([this](const Oryol::InputEvent& e) {
    if (e.Type == Oryol::InputEvent::MouseMove && !input()->MouseButtonPressed(Oryol::InputEvent::LeftButton) &&
        !input()->MouseButtonPressed(Oryol::InputEvent::RightButton) &&
        !input()->MouseButtonPressed(Oryol::InputEvent::MiddleButton))
      return;
    redrawRequested_ = true;
  });
  gfx()->Subscribe([this](const Oryol::GfxEvent& e) {
    if (e.Type == Oryol::GfxEvent::DisplayModified) redrawRequested_ = true;
    // Before the resources exist there is nothing to adjust: prepareRootModel reads the display
    // size itself.
    if (e.Type != Oryol::GfxEvent::DisplayModified || !resourcesInitialised_ || !rootRenderModel_) return;
    rootRenderModel_->AdjustInteractionArea(dispatcher_.get(), 0.0f, 0.0f, float(e.DisplayAttrs.FramebufferWidth),
                                            float(e.DisplayAttrs.FramebufferHeight), 0);
  });
  shaderCache_.appContext = appContextPtr();
  shaderCache_.MakeCache();
  // Comes after the setup above, so work queued with PostAfterInit finds it finished.
  core()->SignalEvent("Init");
  notify(INITED);
  return Oryol::AppState::Running;
}

// Without a source the model gets a null group. Clearing modelDirty_ here keeps OnRunning from
// handing over the same change twice.
void HybridRender::handFrameGroup() {
  sceneRenderer_->UpdateFrameGroup(rootRenderModel_, source_ ? source_->GetFrameGroup() : nullptr);
  modelDirty_ = false;
}

// Sets no redraw mark, because OnRunning compares the region with the one last drawn.
void HybridRender::SetDisplayRegion(float x, float y, float width, float height) {
  std::lock_guard<std::mutex> lock(displayRegionMutex_);
  displayRegion_ = {x, y, width, height};
}

Oryol::AppState::Code HybridRender::OnRunning() {
  if (!running_) return Oryol::AppState::Running;
  const auto start = std::chrono::steady_clock::now();
  const bool interactionEnabled = interactionEnabled_;
  if (interactionEnabled && !dispatcher_->IsActive()) dispatcher_->Activate();
  if (!interactionEnabled && dispatcher_->IsActive()) dispatcher_->DeActivate();
  if (!resourcesInitialised_) {
    sceneRenderer_->Init(appContextPtr(), nullptr);
    prepareSource();
    prepareRootModel();
    modelDirty_ = false;
    resourcesInitialised_ = true;
  }
  bool changed = false;
  // A new frame is taken from the source even without a model, and also covers a pending
  // modelDirty_.
  if (source_ && source_->HasNewFrame()) {
    source_->Update();
    if (rootRenderModel_) handFrameGroup();
    changed = true;
  } else if (modelDirty_ && rootRenderModel_) {
    handFrameGroup();
    changed = true;
  }
  {
    std::lock_guard<std::recursive_mutex> lock(frameCallbackMutex_);
    // A copy runs, so that the callback may replace itself.
    if (const FrameCallback callback = frameCallback_) callback();
  }
  // Checked again because the callback runs on the render thread and may have set a source or
  // model directly; the change then shows in this frame.
  if (rootRenderModel_ && modelDirty_) {
    handFrameGroup();
    changed = true;
  }
  // Leaves before redrawRequested_ is read, so a pending request survives until there is a frame
  // to draw.
  if (!source_ || !source_->GetFrameGroup()) return Oryol::AppState::Running;

  // Held until the frame is committed, so the capturer cannot be replaced mid-draw. The mutex is
  // not recursive: code called while drawing must not call SnapShot or HasCapturer.
  std::lock_guard<std::mutex> lock(captureMutex_);
  const glm::vec2 size = GetDisplaySize();
  glm::vec4 region;
  {
    std::lock_guard<std::mutex> regionLock(displayRegionMutex_);
    region = displayRegion_;
  }
  // Reads and clears in one step; a request arriving after this line counts for the next frame.
  if (redrawRequested_.exchange(false)) changed = true;
  // Nothing changed since the committed picture: it stays on the screen.
  if (!changed && !capturer_ && drawn_ && size == drawnSize_ && region == drawnRegion_ &&
      !(rootRenderModel_ && rootRenderModel_->HasViewChanged()))
    return Oryol::AppState::Running;
  if (capturer_ && !capturer_->IsInitialised()) capturer_->Init(appContextPtr());
  const glm::vec4 viewport = DisplayViewport(size.x, size.y, region);
  // The capturer takes over the drawing of the frame and is removed as soon as it reports itself
  // inactive.
  if (capturer_) {
    capturer_->OnRender(viewport, sceneRenderer_.get(), rootRenderModel_);
    if (!capturer_->IsActive()) capturer_.reset();
  } else {
    sceneRenderer_->Render(viewport, rootRenderModel_);
  }
  gfx()->CommitFrame();
  if (rootRenderModel_) rootRenderModel_->MarkViewDrawn();
  // Recorded only after the commit, so that the test above compares with what is really on the
  // screen.
  drawn_ = true;
  drawnSize_ = size;
  drawnRegion_ = region;
  const int64_t ns =
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
  // Covers source update, callback and waiting for locks as well as drawing: 71000000 ns logs as
  // 71 ms. Frames skipped above are not timed.
  if (ns >= 71000000) LLOG(WARNING) << "render slow, cost: " << ns / 1000000 << " ms";
  return Oryol::AppState::Running;
}

// The listener hears first, while graphics still exist; the capturer and shaders are released
// before gfx is discarded.
Oryol::AppState::Code HybridRender::OnCleanup() {
  notify(PRE_CLEANUP);
  {
    std::lock_guard<std::mutex> lock(captureMutex_);
    capturer_.reset();
  }
  if (dispatcher_) dispatcher_->DeActivate();
  shaderCache_.Release();
  input()->Discard();
  gfx()->Discard();
  return Oryol::App::OnCleanup();
}

}  // namespace orxrender
