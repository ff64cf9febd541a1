#include "Core/private/qt/OryolWidget.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QOpenGLFunctions_3_3_Core>
#include <QOpenGLWidget>
#include <QPainter>
#include <QScreen>
#include <QWheelEvent>
#include <QWindow>
#include <cmath>
#include <optional>

#include "Core/App.h"
#include "Core/AppContext.h"
#include "Core/Assertion.h"
#include "Core/Log.h"
#include "Core/private/qt/qtPlatform.h"

namespace Oryol {

using _priv::qtBridge;

namespace {
int32 roundHalfAway(double v) { return static_cast<int32>(std::lround(v)); }

std::optional<OryolWidget::Presentation>& chosenPresentation() {
  static std::optional<OryolWidget::Presentation> chosen;
  return chosen;
}
}  // namespace

// The GLWidget path's drawing surface: fills its owner, takes no mouse
// events and no focus (the owner handles them), and hands its GL steps to
// the owner.
class OryolWidget::GLSurface : public QOpenGLWidget {
 public:
  explicit GLSurface(OryolWidget* owner) : QOpenGLWidget(owner), owner_(owner) {
    setUpdateBehavior(QOpenGLWidget::NoPartialUpdate);
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
    setFocusPolicy(Qt::NoFocus);
  }

 protected:
  void initializeGL() override { owner_->initializeSurface(); }
  void resizeGL(int w, int h) override { owner_->sized(w, h); }
  void paintGL() override { owner_->paintSurface(); }

 private:
  OryolWidget* owner_;
};

OryolWidget::Presentation OryolWidget::defaultPresentation() {
  std::optional<Presentation>& chosen = chosenPresentation();
  if (chosen) return *chosen;
  const QByteArray asked = qgetenv("COR_PREVIEW_SURFACE").trimmed().toLower();
  std::string why;
  if (asked == "gl" || asked == "raster") {
    chosen = asked == "gl" ? Presentation::GLWidget : Presentation::Raster;
    why = "COR_PREVIEW_SURFACE=" + asked.toStdString();
  } else {
    if (!asked.isEmpty()) {
      Log::Warn("COR_PREVIEW_SURFACE=%s is neither gl nor raster: the renderer decides\n", asked.constData());
    }
    const std::string renderer = ProbeRendererStrings().renderer;
    chosen = IsSoftwareRenderer(renderer) ? Presentation::Raster : Presentation::GLWidget;
    why = "OpenGL renderer: " + (renderer.empty() ? std::string("none answered") : renderer);
  }
  Log::Info("the engine widgets %s (%s)\n",
            *chosen == Presentation::Raster ? "paint frames read back, with no GL widget" : "are GL widgets",
            why.c_str());
  return *chosen;
}

void OryolWidget::setDefaultPresentation(Presentation presentation) {
  chosenPresentation() = presentation;
}

OryolWidget::OryolWidget(QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags), presentation_(defaultPresentation()) {
  setFocusPolicy(Qt::StrongFocus);
  setMouseTracking(true);
  if (presentation_ == Presentation::GLWidget) {
    surface_ = new GLSurface(this);
    surface_->setGeometry(rect());
  } else {
    // Every pixel is painted.
    setAttribute(Qt::WA_OpaquePaintEvent, true);
  }
  // Queued: emitted on the render thread.
  connect(this, &OryolWidget::contentUpdate, this, &OryolWidget::updatePicture);
}

OryolWidget::~OryolWidget() {
  Log::Info("destruct oryol widget\n");
  if (renderer_) {
    Log::Info("remove renderer\n");
    if (qtBridge* b = bridge()) b->removeUpdateListener(this);
    renderer_ = nullptr;
  }
  if (surface_ && gl_ && (readFbos_[0] || readFbos_[1] || heldTexture_)) {
    surface_->makeCurrent();
    for (uint32& fb : readFbos_) {
      if (fb) gl_->glDeleteFramebuffers(1, &fb);
      fb = 0;
    }
    dropHeldTexture();
    surface_->doneCurrent();
  }
  delete surface_;
  surface_ = nullptr;
}

void OryolWidget::updatePicture() {
  if (surface_) {
    surface_->update();
  } else {
    update();
  }
}

void OryolWidget::paintOver(QPaintDevice*) {}

void OryolWidget::holdPicture(const QImage& picture) {
  if (picture.isNull()) {
    // None held any more: its texture goes with it.
    if (surface_ && gl_ && heldTexture_ && surface_->context()) {
      surface_->makeCurrent();
      dropHeldTexture();
      surface_->doneCurrent();
    }
    heldPicture_ = QImage();
    heldUploaded_ = false;
    updatePicture();
    return;
  }
  // The raster path paints it as it is; the GL path uploads it as a texture
  // (GL's rows bottom up).
  heldPicture_ = surface_ ? picture.convertToFormat(QImage::Format_RGBA8888).mirrored() : picture;
  heldUploaded_ = false;
  updatePicture();
}

// GUI thread, the surface's context current (paintGL).
bool OryolWidget::blitHeldPicture() {
  if (heldPicture_.isNull() || !gl_) return false;
  if (!heldUploaded_) {
    if (heldTexture_ == 0) gl_->glGenTextures(1, &heldTexture_);
    gl_->glBindTexture(GL_TEXTURE_2D, heldTexture_);
    gl_->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl_->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl_->glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    gl_->glPixelStorei(GL_UNPACK_ROW_LENGTH, heldPicture_.bytesPerLine() / 4);
    gl_->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, heldPicture_.width(), heldPicture_.height(), 0,
                      GL_RGBA, GL_UNSIGNED_BYTE, heldPicture_.constBits());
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
  gl_->glBindFramebuffer(GL_DRAW_FRAMEBUFFER, surface_->defaultFramebufferObject());
  gl_->glBlitFramebuffer(0, 0, width, height, 0, 0, deviceWidth(), deviceHeight(),
                         GL_COLOR_BUFFER_BIT, filter);
  gl_->glFlush();
  readIndex_ = 1 - readIndex_;
  // Leave Qt's framebuffer bound for its own composition.
  gl_->glBindFramebuffer(GL_FRAMEBUFFER, surface_->defaultFramebufferObject());
}

void OryolWidget::dropHeldTexture() {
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
  if (!ctx || !ctx->GetPlatformData()) return;
  // Without a context of its own the widget shares nothing.
  if (!surface_) {
    ctx->GetPlatformData()->sharedContext = nullptr;
  } else if (surface_->context()) {
    ctx->GetPlatformData()->sharedContext = surface_->context()->shareContext();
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
  b->notifyGLInited(surface_ ? surface_->context() : nullptr, deviceWidth(), deviceHeight(),
                    pixelRatio_);
  b->addUpdateListener(this);
}

void OryolWidget::onUpdate() { emit contentUpdate(); }

void OryolWidget::onScreenChanged() {
  QWidget* top = window();
  const double ratio = top ? top->devicePixelRatioF() : 1.0;
  if (ratio != pixelRatio_) sized(logicalWidth_, logicalHeight_);
}

void OryolWidget::watchScreen() {
  if (screenWatched_) return;
  QWidget* top = window();
  if (top && top->windowHandle()) {
    connect(top->windowHandle(), &QWindow::screenChanged, this, &OryolWidget::onScreenChanged);
    screenWatched_ = true;
  }
}

void OryolWidget::initializeSurface() {
  Log::Info("initializeGL\n");
  gl_ = surface_->context()->versionFunctions<QOpenGLFunctions_3_3_Core>();
  o_assert(gl_ != nullptr);
  gl_->initializeOpenGLFunctions();
  watchScreen();
  recordSharedContext();
}

void OryolWidget::sized(int w, int h) {
  QWidget* top = window();
  pixelRatio_ = top ? static_cast<double>(top->devicePixelRatioF()) : 1.0;
  logicalWidth_ = w;
  logicalHeight_ = h;
  Log::Info("resizeGL: %dx%d, device pixel ratio: %.2f\n", w, h, pixelRatio_);
  if (!sized_) {
    sized_ = true;
    if (bridge()) {
      recordSharedContext();
      connectToBridge();
    }
    return;
  }
  if (qtBridge* b = bridge()) b->setFramebufferSize(deviceWidth(), deviceHeight(), pixelRatio_);
}

void OryolWidget::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (surface_) {
    // The surface reports its own size once it has a context.
    surface_->setGeometry(rect());
  } else if (sized_) {
    sized(width(), height());
  }
}

void OryolWidget::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (surface_) return;
  watchScreen();
  if (!sized_) sized(width(), height());
}

void OryolWidget::paintSurface() {
  qtBridge* b = bridge();
  qtBridge::FrameInfo info;
  if (!b || !b->lockFrontFramebuffer(&info)) {
    if (!blitHeldPicture()) {
      gl_->glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
      gl_->glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
  } else {
    blitTexture(info.texture, info.width, info.height, GL_NEAREST);
    b->unlockFrontFramebuffer();
    dropHeldTexture();
  }
  paintOver(surface_);
}

void OryolWidget::paintPicture(QPainter& painter) {
  // In device pixels: the frame and the held picture are of that size.
  painter.save();
  painter.setWorldTransform(QTransform::fromScale(1.0 / pixelRatio_, 1.0 / pixelRatio_));
  const QRect device(0, 0, deviceWidth(), deviceHeight());
  qtBridge* b = bridge();
  qtBridge::FrameInfo info;
  if (b && b->lockFrontFramebuffer(&info)) {
    // A frame of another size (until the renderer follows a resize) is
    // stretched, as the GL path's blit does.
    if (info.image) {
      painter.drawImage(device, *info.image);
    } else {
      painter.fillRect(device, Qt::black);
    }
    b->unlockFrontFramebuffer();
    heldPicture_ = QImage();
  } else if (!heldPicture_.isNull()) {
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.drawImage(device, heldPicture_);
  } else {
    painter.fillRect(device, Qt::black);
  }
  painter.restore();
}

void OryolWidget::paintEvent(QPaintEvent*) {
  if (surface_) return;
  {
    QPainter painter(this);
    paintPicture(painter);
  }
  paintOver(this);
}

QImage OryolWidget::grabFramebuffer() {
  if (surface_) return surface_->grabFramebuffer();
  if (!sized_) return QImage();
  QImage picture(deviceWidth(), deviceHeight(), QImage::Format_RGB32);
  picture.setDevicePixelRatio(pixelRatio_);
  {
    QPainter painter(&picture);
    paintPicture(painter);
  }
  paintOver(&picture);
  return picture;
}

void OryolWidget::mousePressEvent(QMouseEvent* event) {
  if (auto* l = inputListener()) l->onMouseEvent(0, event);
  QWidget::mousePressEvent(event);
}

void OryolWidget::mouseReleaseEvent(QMouseEvent* event) {
  if (auto* l = inputListener()) l->onMouseEvent(1, event);
  QWidget::mouseReleaseEvent(event);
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
  QWidget::keyPressEvent(event);
}

void OryolWidget::keyReleaseEvent(QKeyEvent* event) {
  if (auto* l = inputListener()) l->onKeyEvent(1, event);
  QWidget::keyReleaseEvent(event);
}

}  // namespace Oryol
