#pragma once
// The process's pool of hidden GLFW windows whose OpenGL 3.3 core contexts
// serve as off-screen contexts. All windows are made at start-up on the
// initialising thread (InitPool); a graphics set-up takes the oldest free
// one and gives it back at the end of the queue when it is discarded.
// Every operation takes the pool's mutex.
#include <cstdint>
#include <deque>
#include <mutex>

#include "Gfx/GfxSetup.h"

struct GLFWwindow;

namespace Oryol {
namespace _priv {

class OffscreenWindowPool {
 public:
  static OffscreenWindowPool& Instance();

  // Makes `count` hidden windows titled "offscreen<i> (GL)". A window that
  // cannot be made is logged and left out. GLFW must be initialised.
  void InitPool(int32_t count);
  // The oldest free window; null (with an error line) before InitPool or
  // when every window is in use.
  GLFWwindow* Acquire();
  void Release(GLFWwindow* window);
  // Destroys the queued windows; the pool is uninitialised afterwards.
  void DestroyPool();

  bool IsInitialised() const;
  int32_t PoolSize() const;
  int32_t FreeCount() const;

  // Window creation from a graphics set-up (hints from its formats, sample
  // count and off-screen flag; the title with " (GL)" appended).
  static GLFWwindow* CreateWindow(const GfxSetup& setup);

 private:
  OffscreenWindowPool() = default;

  mutable std::mutex mutex_;
  std::deque<GLFWwindow*> windows_;
  bool initialised_ = false;
  int32_t poolSize_ = 0;
};

}  // namespace _priv
}  // namespace Oryol
