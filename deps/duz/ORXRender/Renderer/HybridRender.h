#pragma once
// The live preview renderer: an engine app with its own render thread and
// GL context. Every frame it pulls the current frame group from its source,
// hands it to the root model through its scene renderer, draws the model
// into the display framebuffer (or lets an installed capturer draw it) and
// commits the frame, which the engine's Qt widget shows. A frame in which
// nothing changed (no new frame group, no change of the model, the source,
// the view, the display's size or region, no input, no capture, no posted
// work and no redraw asked for) draws and commits nothing: the widget keeps
// showing the last picture, and a paused preview costs no drawing. Callers live on
// other threads: work that needs the render thread is posted to it, and the
// operations that must not run elsewhere refuse or warn.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include "Core/App.h"
#include "RenderModel/ShaderCacher.h"
#include "Renderer/HybridRenderCapturer.h"

namespace Oryol {
class InteractionDispatcher;
class PlatformData;
}  // namespace Oryol

namespace orxrender {

class RenderModel;
class SceneRenderer;
class Source;

class HybridRender : public Oryol::App {
 public:
  enum NotifyType : int32_t {
    INITED = 1,
    PRE_CLEANUP = 2,
    SOURCE_PREPARED = 10,
    SOURCE_EOS = 11,
    SOURCE_DESTROY = 12,
    RENDERMODEL_CREATED = 20,
    RENDERMODEL_DESTROYED = 21,
  };
  struct State {};
  using EventListener = std::function<void(NotifyType, int, int, const State&)>;
  using FrameCallback = std::function<void()>;
  // Caller-side states.
  static constexpr int32_t kStopped = 1, kStarted = 2, kPaused = 3;

  // "Unknown" for a code that is not a NotifyType.
  static const char* NotifyTypeName(int code);
  // The viewport that makes a display region (x, y, width, height) fill a
  // W x H display; the whole display when the region is empty.
  static glm::vec4 DisplayViewport(float width, float height, const glm::vec4& region);

  // Starts the render thread; its Init waits for the widget's display.
  HybridRender();
  explicit HybridRender(Oryol::PlatformData* platformData);
  ~HybridRender() override;

  void SetEventListener(EventListener listener) { listener_ = std::move(listener); }
  // From any thread: a change waits for a callback under way on the render
  // thread, so the callback's owner may go once the change has returned.
  void SetFrameCallback(FrameCallback callback);
  // Before Start, or on the render thread; from another thread after Start
  // the change is posted to the render thread.
  void SetSource(const std::shared_ptr<Source>& source);
  // Any thread.
  std::shared_ptr<Source> GetSource() const;
  void SetClearColor(float r, float g, float b, float a);
  // The next frame is drawn even when nothing the renderer watches changed
  // (callers that changed the model's settings directly). Any thread.
  void RequestRedraw() { redrawRequested_ = true; }
  SceneRenderer* GetSceneRenderer() const { return sceneRenderer_.get(); }
  // Any thread; the render thread takes the region once a frame.
  void SetDisplayRegion(float x, float y, float width, float height);
  void SetInteractionEnabled(bool enabled) { interactionEnabled_ = enabled; }
  bool IsInteractionEnabled() const { return interactionEnabled_; }
  void SetFpsLogEnabled(bool enabled);
  glm::vec2 GetDisplaySize() const;
  bool PostTask(std::function<void()> task, int32_t delayMs = 0);
  // Runs once the render thread has passed Init (at once when it has).
  bool PostAfterInit(std::function<void()> message);

  void Start();
  void Pause();
  // Releases the model, the source and the scene renderer on the render
  // thread and waits for it (at once when called there).
  void StopAndReset();
  int32_t GetState() const { return state_; }

  std::shared_ptr<RenderModel> GetRootRenderModel();
  void SetRootRenderModel(const std::shared_ptr<RenderModel>& model);

  void SnapShot(const SnapShotRequest& request);
  void StartRecording(const SnapShotRequest& request);
  void StopRecording();
  bool HasCapturer();

  void StopMainLoop() override;

 protected:
  Oryol::AppState::Code OnInit() override;
  Oryol::AppState::Code OnRunning() override;
  Oryol::AppState::Code OnCleanup() override;

 private:
  void notify(NotifyType type);
  void prepareSource();
  void releaseSource();
  void prepareRootModel();
  void releaseRootModel();
  void handFrameGroup();
  // The one writer of source_.
  void setSourceHandle(std::shared_ptr<Source> source);
  void reset();
  void blockRunning();

  EventListener listener_ = [](NotifyType, int, int, const State&) {};
  // Held while the callback runs (recursive: the callback may change it).
  std::recursive_mutex frameCallbackMutex_;
  FrameCallback frameCallback_;
  std::mutex captureMutex_;
  std::unique_ptr<HybridRenderCapturer> capturer_;
  int32_t width_ = 800;
  int32_t height_ = 600;
  std::string name_;
  std::atomic<int32_t> state_{kStopped};
  bool running_ = false;
  bool resourcesInitialised_ = false;
  // Written on the render thread (or before Start); other threads read it
  // through GetSource, so writes and those reads take sourceMutex_.
  mutable std::mutex sourceMutex_;
  std::shared_ptr<Source> source_;
  std::unique_ptr<SceneRenderer> sceneRenderer_;
  std::shared_ptr<RenderModel> rootRenderModel_;
  // Its own lock, not the capture lock: a caller setting the region never
  // waits for a frame being drawn.
  mutable std::mutex displayRegionMutex_;
  glm::vec4 displayRegion_{0.0f};
  std::unique_ptr<Oryol::InteractionDispatcher> dispatcher_;
  std::atomic<bool> interactionEnabled_{true};
  bool modelDirty_ = false;
  std::atomic<bool> redrawRequested_{true};
  bool drawn_ = false;  // a picture was committed since the last reset
  glm::vec2 drawnSize_{0.0f};
  glm::vec4 drawnRegion_{0.0f};
  ShaderCacher shaderCache_;
};

}  // namespace orxrender
