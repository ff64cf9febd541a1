#include "Core/private/qt/OryolWidget.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QOpenGLFunctions_3_3_Core>
#include <QScreen>
#include <QWheelEvent>
#include <QWindow>
#include <cmath>

#include "Core/App.h"
#include "Core/AppContext.h"
#include "Core/Assertion.h"
#include "Core/Log.h"

namespace Oryol {

using _priv::qtBridge;

namespace {
int32 roundHalfAway(double v) { return static_cast<int32>(std::lround(v)); }
}  // namespace

OryolWidget::OryolWidget(QWidget* parent, Qt::WindowFlags flags) : QOpenGLWidget(parent, flags) {
  setUpdateBehavior(QOpenGLWidget::NoPartialUpdate);
  setFocusPolicy(Qt::StrongFocus);
}

OryolWidget::~OryolWidget() {
  Log::Info("destruct oryol widget\n");
  if (renderer_) {
    Log::Info("remove renderer\n");
    if (qtBridge* b = bridge()) b->removeUpdateListener(this);
    renderer_ = nullptr;
  }
  if (gl_ && (readFbos_[0] || readFbos_[1] || heldTexture_)) {
    makeCurrent();
    for (uint32& fb : readFbos_) {
      if (fb) gl_->glDeleteFramebuffers(1, &fb);
      fb = 0;
    }
    dropHeldPicture();
    doneCurrent();
  }
}

void OryolWidget::holdPicture(const QImage& picture) {
  if (picture.isNull()) {
    // None held any more: its texture goes with it.
    if (gl_ && heldTexture_ && context()) {
      makeCurrent();
      dropHeldPicture();
      doneCurrent();
    }
    heldPicture_ = QImage();
    heldUploaded_ = false;
    update();
    return;
  }
  heldPicture_ = picture.convertToFormat(QImage::Format_RGBA8888).mirrored();
  heldUploaded_ = false;
  update();
}

// GUI thread, the widget's context current (paintGL).
bool OryolWidget::blitHeldPicture() {
  if (heldPicture_.isNull() || !gl_) return false;
  if (!heldUploaded_) {
    if (heldTexture_ == 0) gl_->glGenTextures(1, &heldTexture_);
    gl_->glBindTexture(GL_TEXTURE_2D, heldTexture_);
    gl_->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl_->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl_->glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    gl_->glPixelStorei(GL_UNPACK_ROW_LENGTH, heldPicture_.bytesPerLine() / 4);
    gl_->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, heldPicture_.width(), heldPicture_.height(), 0, GL_RGBA,
                      GL_UNSIGNED_BYTE, heldPicture_.constBits());
    gl_->glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    gl_->glBindTexture(GL_TEXTURE_2D, 0);
    heldUploaded_ = true;
  }
  blitTexture(heldTexture_, heldPicture_.width(), heldPicture_.height(), GL_LINEAR);
  return true;
}

void OryolWidget::blitTexture(uint32 texture, int32 width, int32 height, uint32 filter) {
  uint32& readFbo = readFbos_[readIndex_];
  if (readFbo == 0) gl_->glGenFramebuffers(1, &readFbo);
  gl_->glBindFramebuffer(GL_FRAMEBUFFER, readFbo);
  gl_->glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
  gl_->glBindFramebuffer(GL_READ_FRAMEBUFFER, readFbo);
  gl_->glBindFramebuffer(GL_DRAW_FRAMEBUFFER, defaultFramebufferObject());
  gl_->glBlitFramebuffer(0, 0, width, height, 0, 0, deviceWidth(), deviceHeight(), GL_COLOR_BUFFER_BIT, filter);
  gl_->glFlush();
  readIndex_ = 1 - readIndex_;
  // Leave Qt's framebuffer bound for its own composition.
  gl_->glBindFramebuffer(GL_FRAMEBUFFER, defaultFramebufferObject());
}

void OryolWidget::dropHeldPicture() {
  heldPicture_ = QImage();
  heldUploaded_ = false;
  if (heldTexture_ && gl_) gl_->glDeleteTextures(1, &heldTexture_);
  heldTexture_ = 0;
}

qtBridge* OryolWidget::bridge() const {
  if (!renderer_) return nullptr;
  AppContext* ctx = renderer_->appContextPtr();
  if (!ctx || !ctx->GetPlatformData()) return nullptr;
  return ctx->GetPlatformData()->bridge;
}

qtBridge::InputEventListener* OryolWidget::inputListener() const {
  qtBridge* b = bridge();
  return b ? b->inputEventListener() : nullptr;
}

int32 OryolWidget::deviceWidth() const { return roundHalfAway(logicalWidth_ * pixelRatio_); }
int32 OryolWidget::deviceHeight() const { return roundHalfAway(logicalHeight_ * pixelRatio_); }

void OryolWidget::recordSharedContext() {
  if (!renderer_) return;
  AppContext* ctx = renderer_->appContextPtr();
  if (ctx && ctx->GetPlatformData() && context()) {
    ctx->GetPlatformData()->sharedContext = context()->shareContext();
  }
}

void OryolWidget::setRenderer(App* app) {
  Log::Info("set renderer: %p\n", static_cast<void*>(app));
  if (renderer_) {
    Log::Info("remove renderer\n");
    if (qtBridge* b = bridge()) b->removeUpdateListener(this);
    renderer_ = nullptr;
    return;
  }
  renderer_ = app;
  if (sized_) {
    recordSharedContext();
    connectToBridge();
  }
}

void OryolWidget::removeRenderer() {
  Log::Info("remove renderer\n");
  if (renderer_) {
    if (qtBridge* b = bridge()) b->removeUpdateListener(this);
    renderer_ = nullptr;
  }
}

void OryolWidget::connectToBridge() {
  qtBridge* b = bridge();
  if (!b) return;
  b->notifyGLInited(context(), deviceWidth(), deviceHeight(), pixelRatio_);
  b->addUpdateListener(this);
}

void OryolWidget::onUpdate() { emit contentUpdate(); }

void OryolWidget::onScreenChanged() {
  QWidget* top = window();
  const double ratio = top ? top->devicePixelRatioF() : 1.0;
  if (ratio != pixelRatio_) resizeGL(logicalWidth_, logicalHeight_);
}

void OryolWidget::initializeGL() {
  Log::Info("initializeGL\n");
  setAttribute(Qt::WA_MouseTracking, true);
  gl_ = context()->versionFunctions<QOpenGLFunctions_3_3_Core>();
  o_assert(gl_ != nullptr);
  gl_->initializeOpenGLFunctions();
  connect(this, &OryolWidget::contentUpdate, this, QOverload<>::of(&QWidget::update));
  QWidget* top = window();
  if (top && top->windowHandle()) {
    connect(top->windowHandle(), &QWindow::screenChanged, this, &OryolWidget::onScreenChanged);
  }
  recordSharedContext();
}

void OryolWidget::resizeGL(int w, int h) {
  QWidget* top = window();
  pixelRatio_ = top ? static_cast<double>(top->devicePixelRatioF()) : 1.0;
  logicalWidth_ = w;
  logicalHeight_ = h;
  Log::Info("resizeGL: %dx%d, device pixel ratio: %.2f\n", w, h, pixelRatio_);
  if (!sized_) {
    sized_ = true;
    if (bridge()) connectToBridge();
    return;
  }
  if (qtBridge* b = bridge()) b->setFramebufferSize(deviceWidth(), deviceHeight(), pixelRatio_);
}

void OryolWidget::paintGL() {
  qtBridge* b = bridge();
  qtBridge::FrameInfo info;
  if (!b || !b->lockFrontFramebuffer(&info)) {
    if (blitHeldPicture()) return;
    gl_->glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    gl_->glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    return;
  }
  blitTexture(info.texture, info.width, info.height, GL_NEAREST);
  b->unlockFrontFramebuffer();
  dropHeldPicture();
}

void OryolWidget::mousePressEvent(QMouseEvent* event) {
  if (auto* l = inputListener()) l->onMouseEvent(0, event);
  QOpenGLWidget::mousePressEvent(event);
}

void OryolWidget::mouseReleaseEvent(QMouseEvent* event) {
  if (auto* l = inputListener()) l->onMouseEvent(1, event);
  QOpenGLWidget::mouseReleaseEvent(event);
}

void OryolWidget::mouseDoubleClickEvent(QMouseEvent* event) {
  if (auto* l = inputListener()) l->onMouseEvent(2, event);
}

void OryolWidget::mouseMoveEvent(QMouseEvent* event) {
  if (auto* l = inputListener()) l->onMouseEvent(3, event);
}

void OryolWidget::wheelEvent(QWheelEvent* event) {
  if (auto* l = inputListener()) l->onMouseEvent(4, event);
}

void OryolWidget::keyPressEvent(QKeyEvent* event) {
  if (auto* l = inputListener()) l->onKeyEvent(0, event);
  QOpenGLWidget::keyPressEvent(event);
}

void OryolWidget::keyReleaseEvent(QKeyEvent* event) {
  if (auto* l = inputListener()) l->onKeyEvent(1, event);
  QOpenGLWidget::keyReleaseEvent(event);
}

}  // namespace Oryol
