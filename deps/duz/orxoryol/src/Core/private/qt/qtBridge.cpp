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
  if (glInited_) {
    if (readBack_ && widgetContext == nullptr) {
      Log::Info("reuse opengl context, its frames are read back\n");
      return;
    }
    if (!readBack_ && widgetContext &&
        widgetContext->shareGroup() == widgetContext_->shareGroup()) {
      Log::Info("reuse opengl context as it share in the same context group\n");
      return;
    }
    o_error("can't set renderer app to a view which its parent is not the same window!");
  }
  glInited_ = true;
  readBack_ = widgetContext == nullptr;
  widgetContext_ = widgetContext;
  surface_ = new QOffscreenSurface();
  surface_->create();
  context_ = new QOpenGLContext();
  if (widgetContext_) {
    Log::Info("create shared context...\n");
    context_->setShareContext(widgetContext_);
  } else {
    Log::Info("create render context (frames read back)...\n");
  }
  o_assert(context_->create());
  Log::Info("create render context OK\n");
}

bool qtBridge::isGLInited() {
  std::lock_guard<std::mutex> lock(mutex_);
  return glInited_;
}

bool qtBridge::readsBack() {
  std::lock_guard<std::mutex> lock(mutex_);
  return readBack_;
}

void qtBridge::renderFrame() {
  bool glKnown;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    glKnown = glInited_;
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
  images_[0] = QImage();
  images_[1] = QImage();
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
    const GLenum depthFormat =
        (param.stencilBits <= 0) ? GL_DEPTH_COMPONENT16 : GL_DEPTH24_STENCIL8;
    if (param.stencilBits > 0) depthAttachment = GL_DEPTH_STENCIL_ATTACHMENT;
    gl->glGenRenderbuffers(1, &fbo.depthRenderbuffer);
    gl->glBindRenderbuffer(GL_RENDERBUFFER, fbo.depthRenderbuffer);
    if (msaa) {
      gl->glRenderbufferStorageMultisample(GL_RENDERBUFFER, param.samples, depthFormat, width,
                                           height);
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
  if (readBack_) {
    // The widget paints the carried-over front; the back's image is made
    // again at the next present.
    images_[backSlot] = QImage();
    if (newFront.ready) {
      readBack(newFront, images_[frontSlot]);
    } else {
      images_[frontSlot] = QImage();
    }
  }
}

void qtBridge::readBack(const FBO& fbo, QImage& image) {
  QOpenGLFunctions_3_3_Core* gl = glFuncs_;
  if (image.width() != fbo.width || image.height() != fbo.height ||
      image.format() != QImage::Format_RGB32) {
    image = QImage(fbo.width, fbo.height, QImage::Format_RGB32);
  }
  if (image.isNull()) return;
  GLint readBinding = 0;
  gl->glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readBinding);
  gl->glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo.colorFramebuffer());
  gl->glPixelStorei(GL_PACK_ALIGNMENT, 4);
  gl->glPixelStorei(GL_PACK_ROW_LENGTH, image.bytesPerLine() / 4);
  // The byte order a raster paint of Format_RGB32 takes (as Qt reads a GL
  // widget's framebuffer).
  gl->glReadPixels(0, 0, fbo.width, fbo.height, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, image.bits());
  gl->glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  gl->glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(readBinding));
  // GL's rows run bottom up.
  const qsizetype line = image.bytesPerLine();
  uchar* bits = image.bits();
  for (int32 top = 0, bottom = fbo.height - 1; top < bottom; ++top, --bottom) {
    std::swap_ranges(bits + top * line, bits + (top + 1) * line, bits + bottom * line);
  }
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
  // readBack_ is set once, before the display exists. The back's image is
  // this thread's until the swap below; the widget reads only the front's.
  if (readBack_) {
    readBack(back, images_[1 - frontIndex_]);
  } else {
    gl->glFinish();
  }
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
  info->image = readBack_ && !images_[frontIndex_].isNull() ? &images_[frontIndex_] : nullptr;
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
  if (std::find(updateListeners_.begin(), updateListeners_.end(), listener) ==
      updateListeners_.end()) {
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
