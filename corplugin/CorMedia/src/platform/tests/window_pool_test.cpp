// The GLFW window pool and display back end under X (Xvfb): the windows as
// the X server lists them, the order in which environments receive them,
// the flush-only present, and the failures that must not end the process.
#include <gtest/gtest.h>

#include <GLFW/glfw3.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Core/Log.h"
#include "Core/Logger.h"
#include "Engine/Offscreen/OffscreenEnv.h"
#include "Gfx/DisplayBackend.h"
#include "Gfx/GLFunctions.h"
#include "Gfx/Gfx.h"
#include "GlfwDisplayMgr.h"
#include "OffscreenWindowPool.h"
#include "PlatformSetup.h"
#include "x11_windows.h"

namespace {

using Oryol::_priv::OffscreenWindowPool;

// The engine's log lines, optionally echoed to standard error (where a
// death test's matcher reads them).
class LineLog : public Oryol::Logger {
 public:
  // The logger is created and registered once, on the first call. The returned reference relies on
  // the log's own reference keeping the object alive after ptr goes out of scope.
  static LineLog& Get() {
    static LineLog* log = [] {
      auto ptr = Oryol::MakeRef<LineLog>();
      LineLog* raw = ptr.get();
      Oryol::Log::AddLogger(ptr);
      return raw;
    }();
    return *log;
  }
  // Lines longer than 1023 characters are cut to fit the buffer. The echo passes the text through
  // "%s", so percent signs in it are not read as formats. The lock covers the list, because
  // several threads may log at once.
  void VPrint(Oryol::Log::Level level, const char* fmt, va_list args) override {
    char buf[1024];
    vsnprintf(buf, sizeof(buf), fmt, args);
    if (echo) fprintf(stderr, "%s", buf);
    std::lock_guard<std::mutex> lock(mutex);
    lines.push_back({level, buf});
  }
  // Matches the whole line including its newline, and counts since the logger was registered, not
  // since the current test began.
  int Count(Oryol::Log::Level level, const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex);
    int n = 0;
    for (const auto& l : lines) n += (l.first == level && l.second == text) ? 1 : 0;
    return n;
  }
  std::mutex mutex;
  std::vector<std::pair<Oryol::Log::Level, std::string>> lines;
  bool echo = false;
};

std::string currentWindowName() { return cormedia_test::XNameOf(glfwGetCurrentContext()); }

class WindowPoolTest : public testing::Test {
 protected:
  void SetUp() override {
    // Registered before stage 1 runs, so that its lines are caught too.
    LineLog::Get();
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "these tests run under X (Xvfb)";
    ASSERT_EQ(cormedia::PlatformSetupStage0(), 0);
  }
};

TEST_F(WindowPoolTest, StageOneMakesFifteenHiddenWindowsOnce) {
  ASSERT_EQ(cormedia::PlatformSetupStage1(), 0);
  ASSERT_EQ(cormedia::PlatformSetupStage1(), 0);
  EXPECT_EQ(OffscreenWindowPool::Instance().PoolSize(), 15);
  EXPECT_EQ(OffscreenWindowPool::Instance().FreeCount(), 15);

  const std::vector<std::string> names = cormedia_test::XWindowNames();
  // A multiset, so that a title used twice would fail the comparison instead of merging into one.
  std::multiset<std::string> ours;
  for (const std::string& n : names) {
    if (n.rfind("offscreen", 0) == 0) ours.insert(n);
  }
  std::multiset<std::string> expected;
  for (int i = 0; i < 15; i++) expected.insert("offscreen" + std::to_string(i) + " (GL)");
  EXPECT_EQ(ours, expected);

  // None of them is mapped.
  std::vector<GLFWwindow*> taken;
  for (int i = 0; i < 15; i++) taken.push_back(OffscreenWindowPool::Instance().Acquire());
  for (GLFWwindow* w : taken) {
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(cormedia_test::XIsUnmapped(w)) << cormedia_test::XNameOf(w);
    EXPECT_EQ(glfwGetWindowAttrib(w, GLFW_VISIBLE), GLFW_FALSE);
    // Major and minor are folded into one number, 3.3 giving 33, so that a later version such as
    // 4.6 (46) passes too.
    EXPECT_GE(glfwGetWindowAttrib(w, GLFW_CONTEXT_VERSION_MAJOR) * 10 + glfwGetWindowAttrib(w, GLFW_CONTEXT_VERSION_MINOR), 33);
    EXPECT_EQ(glfwGetWindowAttrib(w, GLFW_OPENGL_PROFILE), GLFW_OPENGL_CORE_PROFILE);
  }
  // Given back in the order taken, so a queue that ran from 0 to 14 runs from 0 to 14 again.
  for (GLFWwindow* w : taken) OffscreenWindowPool::Instance().Release(w);
}

// Counts on offscreen0, 1 and 2 being at the front of the queue, so it needs a process where no
// earlier borrowing has changed that order.
TEST_F(WindowPoolTest, EnvironmentsTakeTheOldestFreeWindow) {
  ASSERT_EQ(cormedia::PlatformSetupStage1(), 0);
  auto first = std::make_unique<Oryol::OffscreenEnv>();
  ASSERT_TRUE(first->IsValid());
  EXPECT_EQ(currentWindowName(), "offscreen0 (GL)");
  auto second = std::make_unique<Oryol::OffscreenEnv>();
  ASSERT_TRUE(second->IsValid());
  EXPECT_EQ(currentWindowName(), "offscreen1 (GL)");
  EXPECT_EQ(OffscreenWindowPool::Instance().FreeCount(), 13);

  // At this point the second environment's context is current, yet discarding the first clears it,
  // because the discard detaches whatever the thread has. Window 0 goes behind 14, so the third
  // environment gets window 2.
  first.reset();
  EXPECT_EQ(glfwGetCurrentContext(), nullptr) << "discarding releases the context from the thread";
  EXPECT_EQ(OffscreenWindowPool::Instance().FreeCount(), 14);
  auto third = std::make_unique<Oryol::OffscreenEnv>();
  ASSERT_TRUE(third->IsValid());
  EXPECT_EQ(currentWindowName(), "offscreen2 (GL)") << "the returned window waits at the back";
  third.reset();
  second.reset();
  EXPECT_EQ(OffscreenWindowPool::Instance().FreeCount(), 15);
}

TEST_F(WindowPoolTest, PresentFlushesAndNeverSwaps) {
  ASSERT_EQ(cormedia::PlatformSetupStage1(), 0);
  Oryol::OffscreenEnv env;
  ASSERT_TRUE(env.IsValid());
  Oryol::Gfx* gfx = env.GetAppContext()->gfx();
  EXPECT_FALSE(gfx->QuitRequested());
  namespace gl = Oryol::gl;
  // Front and back buffers belong to the default framebuffer, so it is bound first. Blue goes to
  // the front and red to the back, which makes a swap visible in the pixels read later.
  gl::glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDrawBuffer(GL_FRONT);
  glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  glDrawBuffer(GL_BACK);
  glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  // The raw GL calls above bypass the engine's cached state, so the cache is reset before the
  // engine uses GL again.
  gfx->ResetStateCache();
  gfx->CommitFrame(true);
  gl::glBindFramebuffer(GL_FRAMEBUFFER, 0);
  unsigned char front[4] = {}, back[4] = {};
  glReadBuffer(GL_FRONT);
  glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, front);
  glReadBuffer(GL_BACK);
  glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, back);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  // A swap would have brought the red back buffer to the front.
  EXPECT_EQ(std::vector<int>(front, front + 3), (std::vector<int>{0, 0, 255}));
  EXPECT_EQ(std::vector<int>(back, back + 3), (std::vector<int>{255, 0, 0}));
  gfx->ResetStateCache();
}

TEST_F(WindowPoolTest, SixteenthWindowAnswersNullAndTheProcessGoesOn) {
  ASSERT_EQ(cormedia::PlatformSetupStage1(), 0);
  std::vector<GLFWwindow*> taken;
  for (int i = 0; i < 15; i++) {
    taken.push_back(OffscreenWindowPool::Instance().Acquire());
    ASSERT_NE(taken.back(), nullptr);
  }
  EXPECT_EQ(OffscreenWindowPool::Instance().Acquire(), nullptr);
  // The counts of 1 and then 2 hold only if nothing earlier in the process ran the pool dry.
  EXPECT_EQ(LineLog::Get().Count(Oryol::Log::Level::Error, "offscreen window is not sufficient, pool size: 15\n"), 1);
  // An environment without a window reports itself invalid.
  {
    Oryol::OffscreenEnv env;
    EXPECT_FALSE(env.IsValid());
  }
  EXPECT_EQ(LineLog::Get().Count(Oryol::Log::Level::Error, "offscreen window is not sufficient, pool size: 15\n"), 2);
  for (GLFWwindow* w : taken) OffscreenWindowPool::Instance().Release(w);
  Oryol::OffscreenEnv again;
  EXPECT_TRUE(again.IsValid());
}

// Needs a process in which stage 1 has not run, as the pool stays initialised once it has
// succeeded.
TEST_F(WindowPoolTest, AcquireBeforeTheStageAnswersNull) {
  EXPECT_EQ(OffscreenWindowPool::Instance().Acquire(), nullptr);
  EXPECT_EQ(LineLog::Get().Count(Oryol::Log::Level::Error,
                                 "acquire offscreen window, but window pool not inited. Make sure "
                                 "PlatformSetupStage0 and PlatformSetupStage1 is called in main thread\n"),
            1);
}

TEST_F(WindowPoolTest, WithoutDisplayStageOneFailsAndTheChildEndsNormally) {
  // The threadsafe style starts the test program afresh for the child, so the child's stage 1 is a
  // first call even if the parent has already run it. The echo puts the log line on standard error
  // for the matcher.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        unsetenv("DISPLAY");
        LineLog::Get().echo = true;
        const int result = cormedia::PlatformSetupStage1();
        const bool failed = result == -1 && !OffscreenWindowPool::Instance().IsInitialised() &&
                            Oryol::GetDisplayBackend() == nullptr;
        std::exit(failed ? 0 : 1);
      },
      testing::ExitedWithCode(0), "glfwDisplayMgr: failed to setup GLFW!");
}

// Environments on threads of their own, at the same time: each thread gets
// a window of its own, current there only, and every window comes back.
TEST_F(WindowPoolTest, EnvironmentsOnSeveralThreads) {
  ASSERT_EQ(cormedia::PlatformSetupStage1(), 0);
  constexpr int kThreads = 4;
  // Sized before the threads start, and each thread writes only its own element, so no lock is
  // needed.
  std::vector<std::string> names(kThreads);
  std::vector<int> valid(kThreads, 0);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; i++) {
    threads.emplace_back([&, i] {
      // Four threads with three rounds take 12 windows in all, fewer than the 15 queued. Returned
      // windows go to the back, so no window is lent twice here and the first-round names differ
      // however the threads are timed.
      for (int round = 0; round < 3; round++) {
        Oryol::OffscreenEnv env;
        valid[i] += env.IsValid() ? 1 : 0;
        if (round == 0) names[i] = currentWindowName();
      }
      EXPECT_EQ(glfwGetCurrentContext(), nullptr);
    });
  }
  for (std::thread& t : threads) t.join();
  std::set<std::string> distinct(names.begin(), names.end());
  EXPECT_EQ(distinct.size(), size_t(kThreads)) << "a window is current on one thread at a time";
  for (int i = 0; i < kThreads; i++) EXPECT_EQ(valid[i], 3);
  EXPECT_EQ(OffscreenWindowPool::Instance().FreeCount(), 15);
}

}  // namespace
