/*
 * Sets the default OpenGL format, keeps a fixed pool of offscreen surfaces and reads the driver's
 * renderer strings. PlatformSetupStage0 sets the format that Qt objects created later start from,
 * so it belongs before PlatformSetupStage1, which fills the pool. Acquiring and releasing just
 * flip a mark on a pool item under the pool's mutex; no surface is created or destroyed there. The
 * renderer probe makes its own surface and context and does not need the pool.
 */
#include "Core/private/qt/qtPlatform.h"

#include <QCoreApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QSurfaceFormat>
#include <algorithm>
#include <cctype>
#include <mutex>
#include <vector>

#include "Core/Assertion.h"
#include "Core/Log.h"

namespace Oryol {

namespace {

struct PoolItem {
  QOffscreenSurface* surface = nullptr;
  bool multisample = false;
  bool isUsing = false;
};

struct SurfacePool {
  std::mutex mutex;
  bool initialised = false;
  std::vector<PoolItem> items;
};

SurfacePool& pool() {
  static SurfacePool* p = new SurfacePool();  // lives until the process ends
  return *p;
}

std::once_flag gStage0Once;
std::once_flag gStage1Once;
std::once_flag gPoolOnce;

void createPool() {
  SurfacePool& p = pool();
  std::lock_guard<std::mutex> lock(p.mutex);
  for (int i = 0; i < OffscreenSurfacePoolSize; i++) {
    auto* surface = new QOffscreenSurface();
    surface->create();
    if (!surface->isValid()) {
      surface->destroy();
      delete surface;
      o_error("failed create offscreen surface, %d/%d\n", i, OffscreenSurfacePoolSize);
    }
    PoolItem item;
    item.surface = surface;
    // Lower slots carry the multisample mark: with a pool of 8 and 3 multisample, slots 0 to 2
    // have it and 3 to 7 do not. The surfaces themselves are all created the same way.
    item.multisample = i < OffscreenSurfacePoolMultisample;
    p.items.push_back(item);
  }
  p.initialised = true;
}

}  // namespace

void PlatformSetupStage0() {
  std::call_once(gStage0Once, [] {
    // This platform has no socket library start-up.
    QSurfaceFormat format;
    format.setDepthBufferSize(24);
    Log::Info("Requesting 3.3 compatibility context\n");
    format.setVersion(3, 3);
    format.setProfile(QSurfaceFormat::CoreProfile);
    QSurfaceFormat::setDefaultFormat(format);
  });
}

void PlatformSetupStage1(QCoreApplication* handle) {
  std::call_once(gStage1Once, [handle] {
    o_assert(handle != nullptr);
    // Lets a context be made current on a thread other than the one its QObject belongs to, which
    // Qt would otherwise refuse.
    QCoreApplication::setAttribute(Qt::AA_DontCheckOpenGLContextThreadAffinity, true);
    std::call_once(gPoolOnce, createPool);
  });
}

bool IsSoftwareRenderer(const std::string& renderer) {
  std::string r = renderer;
  // The parameter is unsigned char because std::tolower is undefined for negative char values.
  std::transform(r.begin(), r.end(), r.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  for (const char* name : {"llvmpipe", "softpipe", "swrast", "swiftshader"}) {
    if (r.find(name) != std::string::npos) return true;
  }
  return false;
}

RendererStrings ProbeRendererStrings() {
  static std::mutex mutex;
  static RendererStrings known;
  std::lock_guard<std::mutex> lock(mutex);
  // A failed probe leaves this empty, so the next call tries again; a successful one is answered
  // from the cache.
  if (!known.renderer.empty()) return known;
  QOffscreenSurface surface;
  surface.create();
  QOpenGLContext context;
  if (!surface.isValid() || !context.create() || !context.makeCurrent(&surface)) return {};
  QOpenGLFunctions* gl = context.functions();
  const auto text = [gl](GLenum name) {
    const auto* s = reinterpret_cast<const char*>(gl->glGetString(name));
    return std::string(s ? s : "");
  };
  known = {text(GL_VENDOR), text(GL_RENDERER), text(GL_VERSION)};
  context.doneCurrent();
  return known;
}

QOffscreenSurface* OffscreenSurfacePoolAcquire(bool multisample, rir::Status* status) {
  SurfacePool& p = pool();
  std::lock_guard<std::mutex> lock(p.mutex);
  if (!p.initialised) {
    o_error("Platform resource not initialized, need call PlatformSetup in main\n");
  }
  for (PoolItem& item : p.items) {
    // The mark must match exactly, so a multisample request fails when its own slots are used up,
    // even if single-sample ones are free.
    if (!item.isUsing && item.multisample == multisample) {
      item.isUsing = true;
      if (status) *status = rir::Status();
      return item.surface;
    }
  }
  Log::Warn("Offscreen surface resource insufficient! (all %d %s surfaces are in use)\n",
            multisample ? OffscreenSurfacePoolMultisample
                        : OffscreenSurfacePoolSize - OffscreenSurfacePoolMultisample,
            multisample ? "multisample" : "single-sample");
  if (status) {
    *status = rir::Status(rir::kEagain, "Offscreen surface resource insufficient!", "orxoryol");
  }
  return nullptr;
}

void OffscreenSurfacePoolRelease(QOffscreenSurface* surface) {
  if (surface == nullptr) return;
  SurfacePool& p = pool();
  std::lock_guard<std::mutex> lock(p.mutex);
  if (!p.initialised) {
    o_error("Platform resource not initialized, need call PlatformSetup in main\n");
  }
  for (PoolItem& item : p.items) {
    if (item.surface == surface) {
      // Catches a surface that is released twice.
      o_assert(item.isUsing);
      item.isUsing = false;
      return;
    }
  }
  o_error("Surface not alloc by pool: %p\n", static_cast<void*>(surface));
}

}  // namespace Oryol
