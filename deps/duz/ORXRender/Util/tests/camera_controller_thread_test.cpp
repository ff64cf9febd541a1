// The view camera controller across threads: the render thread handles
// input and frames while the application locks from its own thread. Built
// as a program of its own from the controller's sources, so that a
// ThreadSanitizer build (-DSANITIZE=thread) builds little besides it.
#include <gtest/gtest.h>

#include <atomic>
#include <cfloat>
#include <thread>

#include "Util/CameraController.h"

namespace {

using orxrender::CameraController;
using orxrender::SphereViewMode;
using Oryol::InputEvent;

constexpr float kPi = 3.14159265358979323846f;

TEST(CameraControllerThreads, ApplicationLocksFromItsOwnThread) {
  CameraController c(SphereViewMode(0.0f, kPi / 2, 0.8125f, -1.0f, 0.5f, 0.01f, 1.0f, 2.5f, 1.8f, false));
  int64_t now = 0;
  c.SetTimeSource([&now] { return now; });
  std::atomic<int> notices{0};
  // The listener calls back into the controller with the lock released.
  c.SetTransformListener([&](CameraController& self) {
    self.GetYaw();
    ++notices;
  });
  std::atomic<bool> stop{false};
  std::atomic<int> frames{0};
  c.AddFrameCallback([&] { ++frames; });
  std::thread render([&] {
    for (int i = 0; i < 2000; ++i) {
      InputEvent e;
      e.Type = InputEvent::Panning;
      e.TouchMovement[0] = glm::vec2(1.0f, (i % 2) ? 1.0f : -1.0f);
      c.OnInputEvent(e);
      c.OnUpdate();
    }
    stop = true;
  });
  // At least one read, also when a busy machine lets the render thread run
  // all its frames before this thread gets going.
  int reads = 0;
  do {
    c.Lock();
    const float yaw = c.GetYaw();
    c.SetRoll(yaw);
    c.Unlock();
    c.RunLocked([&] { c.SetFov(c.GetFov()); });
    ++reads;
  } while (!stop);
  render.join();
  EXPECT_EQ(frames.load(), 2000);
  EXPECT_EQ(notices.load(), 2000);
  EXPECT_NEAR(c.GetYaw(), 2000 * 0.002f, 1e-3);
  EXPECT_GT(reads, 0);
}

}  // namespace
