#pragma once
// The engine application object: one engine instance with its own render
// thread running the Core's looper, a per-frame state machine driven by a
// repeating frame message, and a Qt bridge through which a widget shows the
// frames.
#include <atomic>
#include <memory>
#include <thread>

#include "Core/AppState.h"
#include "Core/Containers/Set.h"
#include "Core/Ptr.h"
#include "Core/Types.h"

namespace Oryol {

class AppContext;
class Core;
class Gfx;
class Input;
class Message;
class PlatformData;
namespace _priv {
class qtBridge;
}

class App {
 public:
  App();
  explicit App(PlatformData* platformData);
  // The render thread calls the state steps of the most derived object, so
  // it must be stopped before any part of that object is destroyed: a
  // subclass calls StopMainLoop in its own destructor (when
  // IsMainLoopRunning), and the owner of a plain App calls it before the
  // delete. Reaching ~App while the loop still runs is a fatal assertion; a
  // loop that has already ended by itself is only joined.
  virtual ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  virtual AppState::Code OnInit();
  virtual AppState::Code OnRunning();
  virtual AppState::Code OnCleanup();
  virtual AppState::Code OnDestroy();
  // The per-frame state machine (render thread).
  virtual void onFrame();
  // Ends the render thread through Cleanup and Destroy and joins it. Not on
  // the render thread; throws std::system_error when no thread runs.
  virtual void StopMainLoop();

  // Starts the render thread; returns once the Core is set up there and the
  // first frame message is posted.
  void StartMainLoop();
  // Frames per second (positive); from the next scheduled frame.
  void SetFps(double fps);
  double GetFps() const { return fps.load(); }
  bool IsInsideRenderThread() const;
  bool IsMainLoopRunning() const { return renderThread.joinable(); }

  // Render thread only (other threads post a closure).
  void BlockState(AppState::Code state);
  void UnblockState(AppState::Code state);
  bool IsStateBlocked(AppState::Code state) const { return blockedStates.Contains(state); }
  void RequestQuit();
  void RequestRestart();
  AppState::Code CurrentState() const { return curState; }
  AppState::Code NextState() const { return nextState; }

  Gfx* gfx() const;
  Core* core() const;
  Input* input() const;
  AppContext* appContextPtr() const { return appContext; }
  _priv::qtBridge* bridgePtr() const { return bridge; }

 protected:
  AppState::Code curState = AppState::Init;
  AppState::Code nextState = AppState::InvalidAppState;
  Set<AppState::Code> blockedStates;
  bool quitRequested = false;
  // OnInit has set the instance up and its cleanup step has not run yet
  // (render thread only): a stop then goes through Cleanup.
  bool setUp = false;
  bool restartRequested = false;

 private:
  void StartMainLoopForWindowApp(std::shared_ptr<void> promise);
  void frameStep();

  std::shared_ptr<Message> frameMessage;
  _priv::qtBridge* bridge = nullptr;
  std::thread renderThread;
  std::atomic<std::thread::id> renderThreadId{};
  // Set by the render thread when its body has returned from the looper.
  std::atomic<bool> loopEnded{false};
  std::atomic<double> fps{60.0};
  AppContext* appContext = nullptr;
};

}  // namespace Oryol
