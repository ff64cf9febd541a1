/*
 * Keeps a first-in, first-out queue of hidden GLFW windows, so that graphics set-ups can borrow a
 * ready OpenGL context instead of creating a window each time. InitPool fills the queue and has to
 * run before the first Acquire; after that Acquire takes from the front, Release adds to the back,
 * and DestroyPool empties it. A mutex guards the queue and the two fields beside it, since
 * borrowers may be on different threads.
 */
#include "OffscreenWindowPool.h"

#include <GLFW/glfw3.h>

#include <string>

#include "Core/Log.h"

namespace Oryol {
namespace _priv {

OffscreenWindowPool& OffscreenWindowPool::Instance() {
  // Lives until the process ends: the library never discards the platform.
  static OffscreenWindowPool* pool = new OffscreenWindowPool();
  return *pool;
}

GLFWwindow* OffscreenWindowPool::CreateWindow(const GfxSetup& setup) {
  // Hints are global to GLFW and persist between calls, so they are reset before each window.
  glfwDefaultWindowHints();
  glfwWindowHint(GLFW_RED_BITS, PixelFormat::NumBits(setup.ColorFormat, PixelChannel::Red));
  glfwWindowHint(GLFW_GREEN_BITS, PixelFormat::NumBits(setup.ColorFormat, PixelChannel::Green));
  glfwWindowHint(GLFW_BLUE_BITS, PixelFormat::NumBits(setup.ColorFormat, PixelChannel::Blue));
  glfwWindowHint(GLFW_ALPHA_BITS, PixelFormat::NumBits(setup.ColorFormat, PixelChannel::Alpha));
  glfwWindowHint(GLFW_DEPTH_BITS, PixelFormat::NumBits(setup.DepthFormat, PixelChannel::Depth));
  glfwWindowHint(GLFW_STENCIL_BITS, PixelFormat::NumBits(setup.DepthFormat, PixelChannel::Stencil));
  // A count of 0 or 1 means no multisampling and becomes 0; 4 stays 4.
  glfwWindowHint(GLFW_SAMPLES, setup.SampleCount >= 2 ? setup.SampleCount : 0);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
  glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
  glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
  if (setup.Offscreen) glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
  const std::string title = std::string(setup.Title.CStr()) + " (GL)";
  return glfwCreateWindow(setup.Width, setup.Height, title.c_str(), nullptr, nullptr);
}

void OffscreenWindowPool::InitPool(int32_t count) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (int32_t i = 0; i < count; i++) {
    GfxSetup setup = GfxSetup::OffscreenSetup(nullptr);
    setup.Title = ("offscreen" + std::to_string(i)).c_str();
    GLFWwindow* window = CreateWindow(setup);
    if (!window) {
      // GLFW has said why through the error callback; the pool goes on
      // with the windows it has.
      Log::Error("failed to create glfw window %d of %d, the pool goes on without it\n", i, count);
      continue;
    }
    Log::Info("create glfw window: %p\n", static_cast<void*>(window));
    windows_.push_back(window);
  }
  // This is the number asked for, not the number made: with 15 asked and two failures it holds 15
  // while 13 windows are queued.
  poolSize_ = count;
  initialised_ = true;
}

GLFWwindow* OffscreenWindowPool::Acquire() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!initialised_) {
    Log::Error(
        "acquire offscreen window, but window pool not inited. Make sure PlatformSetupStage0 and "
        "PlatformSetupStage1 is called in main thread\n");
    return nullptr;
  }
  if (windows_.empty()) {
    Log::Error("offscreen window is not sufficient, pool size: %d\n", poolSize_);
    return nullptr;
  }
  GLFWwindow* window = windows_.front();
  windows_.pop_front();
  return window;
}

void OffscreenWindowPool::Release(GLFWwindow* window) {
  if (!window) return;
  std::lock_guard<std::mutex> lock(mutex_);
  // At the back, the window is lent again only after those already waiting: with 2 and 3 queued,
  // returning 0 gives 2, 3, 0.
  windows_.push_back(window);
}

void OffscreenWindowPool::DestroyPool() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Windows on loan are not in the queue, so this loop does not reach them.
  while (!windows_.empty()) {
    GLFWwindow* window = windows_.front();
    windows_.pop_front();
    Log::Info("destroy glfw window: %p\n", static_cast<void*>(window));
    glfwDestroyWindow(window);
  }
  initialised_ = false;
}

bool OffscreenWindowPool::IsInitialised() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return initialised_;
}

int32_t OffscreenWindowPool::PoolSize() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return poolSize_;
}

int32_t OffscreenWindowPool::FreeCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<int32_t>(windows_.size());
}

}  // namespace _priv
}  // namespace Oryol
