#pragma once
// An engine instance without a window: a new AppContext with Qt platform
// data, its Core set up, and its Gfx set up on an own offscreen OpenGL
// context that is current on the creating thread (optionally sharing objects
// with another context). Export jobs, thumbnails and analysis create one on
// their own thread and hand its AppContext to the offscreen renderer.
// Created, used and destroyed on one thread.
#include <memory>
#include <thread>

#include "Core/AppContext.h"
#include "Core/Types.h"

class QOpenGLContext;

namespace Oryol {

class OffscreenEnv {
 public:
  // sharedContext may be null (no sharing). A sample count above 1 asks for
  // a multisampled default surface.
  explicit OffscreenEnv(QOpenGLContext* sharedContext = nullptr, int32 sampleCount = 1);
  ~OffscreenEnv();
  OffscreenEnv(const OffscreenEnv&) = delete;
  OffscreenEnv& operator=(const OffscreenEnv&) = delete;

  // Sets up the graphics of ctx on a new offscreen context that shares
  // objects with sharedContext; flags are reserved (0). True when the
  // graphics are valid.
  static bool SetupGfx(AppContext* ctx, int32 sampleCount, QOpenGLContext* sharedContext, int32 flags);

  AppContext* GetAppContext() const { return ctx_.get(); }
  // Whether the offscreen context and its graphics were set up.
  bool IsValid() const;

 private:
  std::unique_ptr<AppContext> ctx_;
  std::thread::id thread_;
};

}  // namespace Oryol
