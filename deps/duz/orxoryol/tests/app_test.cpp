#include <gtest/gtest.h>

#include <unistd.h>

#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "Core/App.h"
#include "Core/Core.h"

using namespace Oryol;

namespace {

// An App that records its state steps and frames; tests wait on it.
class RecordingApp : public App {
 public:
  std::function<AppState::Code()> onRunning = [] { return AppState::Running; };

  ~RecordingApp() override {
    if (IsMainLoopRunning()) StopMainLoop();
  }

  AppState::Code OnInit() override {
    record("Init");
    return AppState::Running;
  }
  AppState::Code OnRunning() override {
    record("Running");
    return onRunning();
  }
  AppState::Code OnCleanup() override {
    record("Cleanup");
    return App::OnCleanup();
  }
  AppState::Code OnDestroy() override {
    record("Destroy");
    return App::OnDestroy();
  }
  void onFrame() override {
    App::onFrame();
    std::lock_guard<std::mutex> lock(m);
    frames++;
    cv.notify_all();
  }

  // Runs f on the render thread and waits for it.
  void onRenderThread(std::function<void()> f) {
    std::mutex dm;
    std::condition_variable dcv;
    bool done = false;
    ASSERT_TRUE(core()->PostClosure([&] {
      f();
      std::lock_guard<std::mutex> lock(dm);
      done = true;
      dcv.notify_all();
    }));
    std::unique_lock<std::mutex> lock(dm);
    dcv.wait(lock, [&] { return done; });
  }
  // Waits until at least n more frames have run.
  void waitFrames(int n) {
    std::unique_lock<std::mutex> lock(m);
    const int target = frames + n;
    cv.wait(lock, [&] { return frames >= target; });
  }
  // Waits until step has been recorded count times.
  void waitSteps(const std::string& step, int count) {
    std::unique_lock<std::mutex> lock(m);
    cv.wait(lock, [&] { return countLocked(step) >= count; });
  }
  std::vector<std::string> steps() {
    std::lock_guard<std::mutex> lock(m);
    return log;
  }
  // The log without repeats of the same step in a row.
  std::vector<std::string> collapsedSteps() {
    std::vector<std::string> out;
    for (const auto& s : steps()) {
      if (out.empty() || out.back() != s) out.push_back(s);
    }
    return out;
  }

 private:
  void record(const char* step) {
    std::lock_guard<std::mutex> lock(m);
    log.emplace_back(step);
    cv.notify_all();
  }
  int countLocked(const std::string& step) const {
    int n = 0;
    for (const auto& s : log) n += (s == step);
    return n;
  }

  std::mutex m;
  std::condition_variable cv;
  std::vector<std::string> log;
  int frames = 0;
};

int countOf(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1)) n++;
  return n;
}

}  // namespace

TEST(App, WithoutGLContextStaysBlockedAndOnlyDestroys) {
  testing::internal::CaptureStdout();
  {
    RecordingApp app;
    EXPECT_FALSE(app.IsInsideRenderThread());
    app.StartMainLoop();
    app.waitFrames(5);
    app.StopMainLoop();
    EXPECT_EQ(app.steps(), (std::vector<std::string>{"Destroy"}));
    EXPECT_FALSE(app.IsMainLoopRunning());
  }
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(countOf(out, "App::onFrame(): state 'Init' is blocked, switching to Blocked state!\n"), 1)
      << out;
  EXPECT_EQ(countOf(out, "App::onFrame(): Switching to app state 'Destroy'\n"), 1) << out;
  EXPECT_EQ(countOf(out, "=> App::StartMainLoopForWindowApp()\n"), 1);
  EXPECT_EQ(countOf(out, "<= App::StartMainLoopForWindowApp()\n"), 1);
  EXPECT_EQ(countOf(out, "destruct App\n"), 1);
}

TEST(App, StartPauseResumeStop) {
  testing::internal::CaptureStdout();
  RecordingApp app;
  app.StartMainLoop();
  bool inside = false;
  // As if the widget's context had been reported: Init may run; pause
  // before Running begins.
  app.onRenderThread([&] {
    inside = app.IsInsideRenderThread();
    app.BlockState(AppState::Running);
    app.UnblockState(AppState::Init);
  });
  EXPECT_TRUE(inside);
  app.waitSteps("Init", 1);
  app.waitFrames(3);
  EXPECT_EQ(app.steps(), (std::vector<std::string>{"Init"}));
  app.onRenderThread([&] {
    EXPECT_EQ(app.CurrentState(), AppState::Blocked);
    app.UnblockState(AppState::Running);
  });
  app.waitSteps("Running", 3);
  app.StopMainLoop();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(app.collapsedSteps(),
            (std::vector<std::string>{"Init", "Running", "Cleanup", "Destroy"}));
  EXPECT_EQ(countOf(out, "state 'Running' is blocked, switching to Blocked state!\n"), 1) << out;
  EXPECT_EQ(countOf(out, "Switching to app state 'Running'\n"), 1) << out;
  EXPECT_EQ(countOf(out, "Switching to app state 'Init'\n"), 1) << out;
}

TEST(App, RestartRunsInitAgain) {
  RecordingApp app;
  app.StartMainLoop();
  app.onRenderThread([&] { app.UnblockState(AppState::Init); });
  app.waitSteps("Running", 2);
  app.onRenderThread([&] { app.RequestRestart(); });
  app.waitSteps("Cleanup", 1);
  // The default cleanup blocked Init again; the bridge (here: the test)
  // lifts it once the context is known.
  app.onRenderThread([&] {
    EXPECT_TRUE(app.IsStateBlocked(AppState::Init));
    app.UnblockState(AppState::Init);
  });
  app.waitSteps("Init", 2);
  app.waitSteps("Running", 3);
  app.StopMainLoop();
  EXPECT_EQ(app.collapsedSteps(), (std::vector<std::string>{"Init", "Running", "Cleanup", "Init",
                                                            "Running", "Cleanup", "Destroy"}));
}

TEST(App, RunningStepCanEndTheInstanceItself) {
  RecordingApp app;
  app.onRunning = [] { return AppState::Cleanup; };
  app.StartMainLoop();
  app.onRenderThread([&] { app.UnblockState(AppState::Init); });
  app.waitSteps("Destroy", 1);
  // The looper quits by itself; a stop afterwards posts into nothing and
  // joins the finished thread.
  testing::internal::CaptureStdout();
  app.StopMainLoop();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(app.collapsedSteps(), (std::vector<std::string>{"Init", "Running", "Cleanup", "Destroy"}));
}

// A stop that arrives after the init step set the instance up but before a
// frame switched to Running (the frame interval is long here), or while
// Running is blocked, still runs the cleanup step: the graphics the init step
// made are discarded there, while the core they need still exists.
TEST(App, AStopAfterTheInitStepRunsTheCleanup) {
  for (const bool blockRunning : {false, true}) {
    SCOPED_TRACE(blockRunning ? "Running blocked" : "before the next frame");
    RecordingApp app;
    app.StartMainLoop();
    app.SetFps(2.0);
    app.onRenderThread([&] {
      if (blockRunning) app.BlockState(AppState::Running);
      app.UnblockState(AppState::Init);
    });
    app.waitSteps("Init", 1);
    app.StopMainLoop();
    EXPECT_EQ(app.collapsedSteps(), (std::vector<std::string>{"Init", "Cleanup", "Destroy"}));
  }
}

TEST(App, SetFpsAppliesOnRenderThread) {
  RecordingApp app;
  app.StartMainLoop();
  EXPECT_DOUBLE_EQ(app.GetFps(), 60.0);
  app.SetFps(30.0);
  app.SetFps(-1.0);  // refused
  app.onRenderThread([] {});
  EXPECT_DOUBLE_EQ(app.GetFps(), 30.0);
  app.StopMainLoop();
}

// A subclass whose running step keeps writing its own members, destroyed
// from another thread in the middle of running: its destructor stops the loop
// before any member is gone, so the whole tear-down runs and nothing touches
// the object afterwards.
class BusyApp : public App {
 public:
  explicit BusyApp(std::vector<std::string>* outside) : outside(outside) {}
  ~BusyApp() override {
    if (IsMainLoopRunning()) StopMainLoop();
    outside->push_back("~BusyApp");
  }
  AppState::Code OnRunning() override {
    samples.push_back(static_cast<int>(samples.size()));
    if (samples.size() == 3) running.set_value();
    return AppState::Running;
  }
  AppState::Code OnCleanup() override {
    outside->push_back("Cleanup");
    samples.clear();
    return App::OnCleanup();
  }
  AppState::Code OnDestroy() override {
    outside->push_back("Destroy");
    return App::OnDestroy();
  }
  std::promise<void> running;

 private:
  std::vector<std::string>* outside;
  std::vector<int> samples;
};

TEST(App, SubclassDestroyedWhileRunningStopsFirst) {
  std::vector<std::string> outside;
  testing::internal::CaptureStdout();
  auto* app = new BusyApp(&outside);
  std::future<void> running = app->running.get_future();
  app->StartMainLoop();
  ASSERT_TRUE(app->core()->PostClosure([app] { app->UnblockState(AppState::Init); }));
  running.wait();
  delete app;
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(outside, (std::vector<std::string>{"Cleanup", "Destroy", "~BusyApp"}));
  EXPECT_EQ(countOf(out, "<= App::StartMainLoopForWindowApp()\n"), 1) << out;
}

TEST(AppDeathTest, DestroyedWhileLoopRunsIsFatal) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        dup2(2, 1);
        App* app = new App();
        app->StartMainLoop();
        delete app;  // no StopMainLoop
      },
      "StopMainLoop must be called before an App");
}

TEST(App, StopWithoutThreadThrows) {
  App app;
  testing::internal::CaptureStdout();
  EXPECT_THROW(app.StopMainLoop(), std::system_error);
  testing::internal::GetCapturedStdout();
}

TEST(AppDeathTest, BlockingTwiceIsFatal) {
  App app;
  app.BlockState(AppState::Running);
  EXPECT_DEATH(
      {
        dup2(2, 1);
        app.BlockState(AppState::Running);
      },
      "Trying to insert duplicate element!");
}
