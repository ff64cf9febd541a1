#include "Core/private/qt/qtBridge.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions_3_3_Core>
#include <algorithm>

#include "Core/App.h"
#include "Core/AppContext.h"
#include "Core/Assertion.h"
#include "Core/Log.h"

namespace Oryol {
namespace _priv {

qtBridge::~qtBridge() {
  if (context_ || surface_) discard();
}

void qtBridge::attach(App* app) {
  app_ = app;
  AppContext* ctx = app->appContextPtr();
  if (!ctx->GetPlatformData()) ctx->SetPlatformData(MakeRef<PlatformData>());
  ctx->GetPlatformData()->bridge = this;
}

void qtBridge::discard() {
  Log::Info("qtBridge discard\n");
  app_ = nullptr;
  delete context_;
  context_ = nullptr;
  if (surface_) {
    surface_->destroy();
    delete surface_;
    surface_ = nullptr;
  }
}

void qtBridge::notifyGLInited(QOpenGLContext* widgetContext, int32 width, int32 height,
                              double devicePixelRatio) {
  o_assert(app_ != nullptr);
  std::lock_guard<std::mutex> lock(mutex_);
  width_ = width;
  height_ = height;
  devicePixelRatio_ = devicePixelRatio;
  if (widgetContext_ != nullptr) {
    if (widgetContext && widgetContext->shareGroup() == widgetContext_->shareGroup()) {
      Log::Info("reuse opengl context as it share in the same context group\n");
      return;
    }
    o_error("can't set renderer app to a view which its parent is not the same window!");
  }
  widgetContext_ = widgetContext;
  surface_ = new QOffscreenSurface();
  surface_->create();
  Log::Info("create shared context...\n");
  context_ = new QOpenGLContext();
  context_->setShareContext(widgetContext_);
  o_assert(context_->create());
  Log::Info("create shared context OK\n");
}

bool qtBridge::isGLInited() {
  std::lock_guard<std::mutex> lock(mutex_);
  return widgetContext_ != nullptr;
}

void qtBridge::renderFrame() {
  bool glKnown;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    glKnown = widgetContext_ != nullptr;
  }
  if (glKnown && app_) app_->UnblockState(AppState::Init);
  if (app_) app_->onFrame();
}

void qtBridge::createDisplay(const DisplayParam& param) {
  Log::Info("createDisplay\n");
  std::lock_guard<std::mutex> lock(mutex_);
  o_assert(context_ != nullptr);
  param_ = param;
  context_->makeCurrent(surface_);
  glFuncs_ = context_->versionFunctions<QOpenGLFunctions_3_3_Core>();
  o_assert(glFuncs_ != nullptr);
  glFuncs_->initializeOpenGLFunctions();
  createFBO(param_, width_, height_, fbos_[0]);
  createFBO(param_, width_, height_, fbos_[1]);
}

void qtBridge::destroyDisplay() {
  std::lock_guard<std::mutex> lock(mutex_);
  destroyFBO(fbos_[0]);
  destroyFBO(fbos_[1]);
  glFuncs_ = nullptr;
}

void qtBridge::makeCurrent() {
  o_assert(context_ != nullptr && surface_ != nullptr);
  context_->makeCurrent(surface_);
}

void qtBridge::releaseCurrent() {
  if (context_ && QOpenGLContext::currentContext() == context_) context_->doneCurrent();
}

void qtBridge::bindBackFramebuffer() {
  o_assert(glFuncs_ != nullptr);
  glFuncs_->glBindFramebuffer(GL_FRAMEBUFFER, fbos_[1 - frontIndex_].framebuffer);
}

void qtBridge::getFramebufferSize(int32* width, int32* height, double* devicePixelRatio) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (width) *width = width_;
  if (height) *height = height_;
  if (devicePixelRatio) *devicePixelRatio = devicePixelRatio_;
}

void qtBridge::setFramebufferSize(int32 width, int32 height, double devicePixelRatio) {
  std::lock_guard<std::mutex> lock(mutex_);
  width_ = width;
  height_ = height;
  devicePixelRatio_ = devicePixelRatio;
}

void qtBridge::createFBO(const DisplayParam& param, int32 width, int32 height, FBO& fbo) {
  QOpenGLFunctions_3_3_Core* gl = glFuncs_;
  gl->glGenTextures(1, &fbo.texture);
  gl->glActiveTexture(GL_TEXTURE0);
  gl->glBindTexture(GL_TEXTURE_2D, fbo.texture);
  gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  gl->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  gl->glBindTexture(GL_TEXTURE_2D, 0);

  const bool msaa = param.samples >= 2;
  GLenum depthAttachment = GL_DEPTH_ATTACHMENT;
  if (param.depthBits > 0) {
    const GLenum depthFormat = (param.stencilBits <= 0) ? GL_DEPTH_COMPONENT16 : GL_DEPTH24_STENCIL8;
    if (param.stencilBits > 0) depthAttachment = GL_DEPTH_STENCIL_ATTACHMENT;
    gl->glGenRenderbuffers(1, &fbo.depthRenderbuffer);
    gl->glBindRenderbuffer(GL_RENDERBUFFER, fbo.depthRenderbuffer);
    if (msaa) {
      gl->glRenderbufferStorageMultisample(GL_RENDERBUFFER, param.samples, depthFormat, width, height);
    } else {
      gl->glRenderbufferStorage(GL_RENDERBUFFER, depthFormat, width, height);
    }
  }
  if (msaa) {
    gl->glGenRenderbuffers(1, &fbo.colorRenderbuffer);
    gl->glBindRenderbuffer(GL_RENDERBUFFER, fbo.colorRenderbuffer);
    gl->glRenderbufferStorageMultisample(GL_RENDERBUFFER, param.samples, GL_RGBA8, width, height);
    gl->glGenFramebuffers(1, &fbo.resolveFramebuffer);
    gl->glBindFramebuffer(GL_FRAMEBUFFER, fbo.resolveFramebuffer);
    gl->glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, fbo.texture, 0);
    o_assert(gl->glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE);
  }
  gl->glBindRenderbuffer(GL_RENDERBUFFER, 0);
  gl->glGenFramebuffers(1, &fbo.framebuffer);
  gl->glBindFramebuffer(GL_FRAMEBUFFER, fbo.framebuffer);
  if (!msaa) {
    gl->glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, fbo.texture, 0);
  } else {
    gl->glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                                  fbo.colorRenderbuffer);
  }
  // The depth buffer is attached, so frames get depth (and stencil) testing.
  if (fbo.depthRenderbuffer) {
    gl->glFramebufferRenderbuffer(GL_FRAMEBUFFER, depthAttachment, GL_RENDERBUFFER,
                                  fbo.depthRenderbuffer);
  }
  o_assert(gl->glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE);
  gl->glBindFramebuffer(GL_FRAMEBUFFER, 0);
  fbo.width = width;
  fbo.height = height;
  fbo.valid = true;
}

void qtBridge::destroyFBO(FBO& fbo) {
  if (!fbo.valid) return;
  QOpenGLFunctions_3_3_Core* gl = glFuncs_;
  gl->glDeleteFramebuffers(1, &fbo.framebuffer);
  if (fbo.colorRenderbuffer) {
    gl->glDeleteFramebuffers(1, &fbo.resolveFramebuffer);
    gl->glDeleteRenderbuffers(1, &fbo.colorRenderbuffer);
  }
  if (fbo.depthRenderbuffer) gl->glDeleteRenderbuffers(1, &fbo.depthRenderbuffer);
  gl->glDeleteTextures(1, &fbo.texture);
  fbo = FBO();
}

void qtBridge::resizeDisplay(int32 width, int32 height) {
  std::lock_guard<std::mutex> lock(mutex_);
  QOpenGLFunctions_3_3_Core* gl = glFuncs_;
  o_assert(gl != nullptr);
  const int32 frontSlot = frontIndex_;
  const int32 backSlot = 1 - frontIndex_;
  FBO oldFront = fbos_[frontSlot];
  FBO oldBack = fbos_[backSlot];
  destroyFBO(oldBack);
  FBO newFront;
  createFBO(param_, width, height, newFront);
  if (oldFront.ready) {
    gl->glBindFramebuffer(GL_READ_FRAMEBUFFER, oldFront.colorFramebuffer());
    gl->glBindFramebuffer(GL_DRAW_FRAMEBUFFER, newFront.colorFramebuffer());
    gl->glBlitFramebuffer(0, 0, oldFront.width, oldFront.height, 0, 0, width, height,
                          GL_COLOR_BUFFER_BIT, GL_LINEAR);
    gl->glBindFramebuffer(GL_FRAMEBUFFER, newFront.framebuffer);
    newFront.ready = true;
  }
  destroyFBO(oldFront);
  fbos_[frontSlot] = newFront;
  FBO newBack;
  createFBO(param_, width, height, newBack);
  fbos_[backSlot] = newBack;
  // The copy must be complete before the widget's context reads the front.
  gl->glFinish();
}

void qtBridge::present() {
  QOpenGLFunctions_3_3_Core* gl = glFuncs_;
  o_assert(gl != nullptr);
  FBO& back = fbos_[1 - frontIndex_];
  if (back.colorRenderbuffer) {
    gl->glBindFramebuffer(GL_READ_FRAMEBUFFER, back.framebuffer);
    gl->glBindFramebuffer(GL_DRAW_FRAMEBUFFER, back.resolveFramebuffer);
    gl->glBlitFramebuffer(0, 0, back.width, back.height, 0, 0, back.width, back.height,
                          GL_COLOR_BUFFER_BIT, GL_NEAREST);
    gl->glBindFramebuffer(GL_FRAMEBUFFER, back.framebuffer);
  }
  gl->glFinish();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    back.ready = true;
    frontIndex_ = 1 - frontIndex_;
  }
  std::lock_guard<std::mutex> lock(listenerMutex_);
  for (UpdateListener* l : updateListeners_) l->onUpdate();
}

bool qtBridge::lockFrontFramebuffer(FrameInfo* info) {
  mutex_.lock();
  FBO& front = fbos_[frontIndex_];
  if (!front.ready) {
    mutex_.unlock();
    return false;
  }
  info->framebuffer = front.colorFramebuffer();
  info->texture = front.texture;
  info->width = front.width;
  info->height = front.height;
  front.locked = true;
  lockedIndex_ = frontIndex_;
  return true;
}

void qtBridge::unlockFrontFramebuffer() {
  // lockedIndex_ belongs to the GUI thread, which holds mutex_ while it is set.
  if (lockedIndex_ < 0 || !fbos_[lockedIndex_].locked) {
    Log::Warn("front framebuffer not locked, no need unlock!\n");
    return;
  }
  fbos_[lockedIndex_].locked = false;
  lockedIndex_ = -1;
  mutex_.unlock();
}

void qtBridge::addUpdateListener(UpdateListener* listener) {
  std::lock_guard<std::mutex> lock(listenerMutex_);
  if (std::find(updateListeners_.begin(), updateListeners_.end(), listener) == updateListeners_.end()) {
    updateListeners_.push_back(listener);
  }
}

void qtBridge::removeUpdateListener(UpdateListener* listener) {
  std::lock_guard<std::mutex> lock(listenerMutex_);
  auto it = std::find(updateListeners_.begin(), updateListeners_.end(), listener);
  if (it != updateListeners_.end()) updateListeners_.erase(it);
}

qtBridge::FBO qtBridge::frontFBO() {
  std::lock_guard<std::mutex> lock(mutex_);
  return fbos_[frontIndex_];
}

qtBridge::FBO qtBridge::backFBO() {
  std::lock_guard<std::mutex> lock(mutex_);
  return fbos_[1 - frontIndex_];
}

}  // namespace _priv
}  // namespace Oryol
