/*
 * Runs an engine instance as a state machine on a render thread of its own. StartMainLoop starts
 * the thread, which sets up the core, posts a repeating frame closure and stays in the core's loop
 * until Quit. onFrame first tries the pending switch from curState to nextState, then runs the
 * step of the current state, whose return value becomes the next nextState. StopMainLoop and
 * SetFps post closures, so that their changes happen on the render thread between frames.
 */
#include "Core/App.h"

#include <chrono>
#include <future>

#include "Core/AppContext.h"
#include "Core/Assertion.h"
#include "Core/Core.h"
#include "Core/Log.h"
#include "Core/Looper/Message.h"
#include "Core/private/qt/qtBridge.h"
#include "Gfx/Gfx.h"

namespace Oryol {

using _priv::qtBridge;

App::App() {
  Log::Info("create App(no platform data)\n");
  appContext = new AppContext();
  appContext->gfx()->SetAppContext(appContext);
  appContext->SetPlatformData(MakeRef<PlatformData>());
  bridge = new qtBridge();
  bridge->attach(this);
}

App::App(PlatformData* platformData) {
  Log::Info("create App\n");
  appContext = new AppContext();
  appContext->gfx()->SetAppContext(appContext);
  appContext->SetPlatformData(Ptr<PlatformData>(platformData));
  bridge = new qtBridge();
  bridge->attach(this);
  if (platformData) platformData->bridge = bridge;
}

App::~App() {
  // Still joinable means that StopMainLoop, which joins and clears the thread, was not called.
  // That is accepted if the loop has ended by itself, for example after RequestQuit.
  if (renderThread.joinable()) {
    // The derived parts of this object are gone already; a render thread
    // that is still looping would run their state steps.
    o_assert_msg(loopEnded.load(),
                 "the render thread is still running: StopMainLoop must be called before an App "
                 "(or the derived part of an App subclass) is destroyed");
    renderThread.join();
    renderThreadId.store(std::thread::id());
  }
  Log::Info("destruct App\n");
  if (bridge) {
    bridge->discard();
    delete bridge;
    bridge = nullptr;
  }
  delete appContext;
  appContext = nullptr;
  frameMessage.reset();
}

AppState::Code App::OnInit() { return AppState::Running; }

AppState::Code App::OnRunning() { return AppState::Cleanup; }

// A quit wins over a restart. For a restart Init is blocked first, so the instance waits in
// Blocked until UnblockState(Init) is called.
AppState::Code App::OnCleanup() {
  if (quitRequested || !restartRequested) return AppState::Destroy;
  BlockState(AppState::Init);
  return AppState::Init;
}

AppState::Code App::OnDestroy() { return AppState::InvalidAppState; }

void App::StartMainLoop() {
  o_assert_msg(!renderThread.joinable(), "StartMainLoop: the render thread is already running");
  loopEnded.store(false);
  auto promise = std::make_shared<std::promise<int>>();
  std::future<int> ready = promise->get_future();
  renderThread = std::thread([this, promise] { StartMainLoopForWindowApp(promise); });
  // Returns once the core is set up and the frame closure is posted, so that closures posted from
  // here on find a looper to take them.
  ready.wait();
}

void App::StartMainLoopForWindowApp(std::shared_ptr<void> promiseHolder) {
  // The cast must name the exact type that StartMainLoop created, since the void pointer carries
  // no type to check.
  auto promise = std::static_pointer_cast<std::promise<int>>(promiseHolder);
  renderThreadId.store(std::this_thread::get_id());
  core()->Setup();
  Log::Info("=> App::StartMainLoopForWindowApp()\n");
  curState = static_cast<AppState::Code>(0);
  nextState = AppState::Init;
  // The first OnInit waits for UnblockState(Init) too; until then the frames do nothing but idle.
  BlockState(AppState::Init);
  frameMessage.reset();
  frameMessage = core()->PostRepeatingClosure([this] { frameStep(); }, 1000.0 / fps.load());
  promise->set_value(1);
  core()->Loop();
  core()->Discard();
  bridge->releaseCurrent();
  Log::Info("<= App::StartMainLoopForWindowApp()\n");
  loopEnded.store(true);
}

void App::frameStep() {
  bridge->renderFrame();
  if (curState == AppState::InvalidAppState) core()->Quit();
}

void App::onFrame() {
  if (nextState != AppState::InvalidAppState && nextState != curState) {
    // While blocked, nextState is kept, so the test is repeated in later frames and the switch
    // follows once the state is unblocked. Entering Blocked just once keeps the message from being
    // logged per frame.
    if (blockedStates.Contains(nextState)) {
      if (curState != AppState::Blocked) {
        Log::Info("App::onFrame(): state '%s' is blocked, switching to Blocked state!\n",
                  AppState::ToString(nextState));
        curState = AppState::Blocked;
      }
    } else {
      Log::Info("App::onFrame(): Switching to app state '%s'\n", AppState::ToString(nextState));
      curState = nextState;
      nextState = AppState::InvalidAppState;
    }
  }
  // Returns before the run loops, so their callbacks pause along with the state steps.
  if (curState == AppState::Blocked) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return;
  }
  core()->PreRunLoop()->Run();
  switch (curState) {
    case AppState::Init:
      nextState = OnInit();
      // An OnInit that returns anything but Running does not count as set up; RequestQuit and
      // StopMainLoop then go straight to Destroy and skip OnCleanup.
      setUp = (nextState == AppState::Running);
      break;
    case AppState::Running:
      nextState = OnRunning();
      break;
    case AppState::Cleanup:
      nextState = OnCleanup();
      setUp = false;
      break;
    case AppState::Destroy:
      // frameStep finds this value after the frame and quits the core's loop, which ends the
      // render thread.
      curState = AppState::InvalidAppState;
      nextState = OnDestroy();
      break;
    default:
      Log::Warn("App::onFrame(): UNHANDLED APP STATE '%s'!\n", AppState::ToString(curState));
      break;
  }
  core()->PostRunLoop()->Run();
}

// Must be called from another thread, as it joins the render thread. For a running instance with
// the default steps, the posted frame runs OnCleanup, quitRequested turns its result into Destroy,
// and the next frame runs OnDestroy and quits the loop.
void App::StopMainLoop() {
  core()->PostClosure([this] {
    // A stop that comes after OnInit has set the instance up, but before the
    // next frame switched to Running (or while Running is blocked), still
    // runs the cleanup step: the instance's graphics and input are discarded
    // there, while the core they need still exists.
    nextState = setUp ? AppState::Cleanup : AppState::Destroy;
    quitRequested = true;
    UnblockState(AppState::Init);
    frameStep();
  });
  renderThread.join();
  renderThread = std::thread();
  renderThreadId.store(std::thread::id());
}

void App::SetFps(double rate) {
  // Written as a negation so that NaN is refused as well.
  if (!(rate > 0.0)) {
    Log::Warn("set fps: refused %.2f, the rate must be positive\n", rate);
    return;
  }
  Log::Info("set fps: %.2f\n", rate);
  // The new interval goes into the live frame message: 50 fps gives 20 ms. Without a running loop
  // the post is refused and the rate is not stored.
  core()->PostClosure([this, rate] {
    fps.store(rate);
    if (frameMessage) frameMessage->Put("interval", 1000.0 / fps.load());
  });
}

bool App::IsInsideRenderThread() const {
  const std::thread::id id = renderThreadId.load();
  return id != std::thread::id() && id == std::this_thread::get_id();
}

void App::BlockState(AppState::Code state) { blockedStates.Add(state); }

void App::UnblockState(AppState::Code state) { blockedStates.Erase(state); }

void App::RequestQuit() {
  nextState = setUp ? AppState::Cleanup : AppState::Destroy;
  quitRequested = true;
}

void App::RequestRestart() {
  nextState = AppState::Cleanup;
  restartRequested = true;
}

Gfx* App::gfx() const {
  o_assert(this->appContext);
  return appContext->gfx();
}

Core* App::core() const {
  o_assert(this->appContext);
  return appContext->core();
}

Input* App::input() const {
  o_assert(this->appContext);
  return appContext->input();
}

}  // namespace Oryol
