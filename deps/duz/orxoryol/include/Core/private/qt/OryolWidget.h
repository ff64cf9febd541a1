#pragma once
// Qt OpenGL widget that shows what an App renders on its own thread: it
// hands its context and size to the App's bridge, copies the bridge's front
// framebuffer when Qt paints, and forwards input to the bridge's listener.
#include <QImage>
#include <QOpenGLWidget>

#include "Core/private/qt/qtBridge.h"

class QOpenGLFunctions_3_3_Core;

namespace Oryol {

class App;

class OryolWidget : public QOpenGLWidget, public _priv::qtBridge::UpdateListener {
  Q_OBJECT

 public:
  explicit OryolWidget(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
  ~OryolWidget() override;

  // Attaches an App; while one is attached, a second call detaches it and
  // attaches nothing.
  void setRenderer(App* app);
  void removeRenderer();
  App* renderer() const { return renderer_; }
  // A still picture (of the widget's size in device pixels, as
  // grabFramebuffer gives it) drawn while no renderer's frame is there to
  // draw (a renderer let go for a while, or made again and not drawn yet);
  // the first frame drawn drops it. An empty image: none (its texture goes).
  void holdPicture(const QImage& picture);
  bool holdsPicture() const { return !heldPicture_.isNull(); }

  // Render thread: a new front frame exists.
  void onUpdate() override;

 signals:
  void contentUpdate();

 public slots:
  void onScreenChanged();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void initializeGL() override;
  void resizeGL(int w, int h) override;
  void paintGL() override;

 private:
  _priv::qtBridge* bridge() const;
  _priv::qtBridge::InputEventListener* inputListener() const;
  void connectToBridge();
  void recordSharedContext();
  int32 deviceWidth() const;
  int32 deviceHeight() const;

  App* renderer_ = nullptr;
  // Blits a texture of width x height over the widget (paintGL).
  void blitTexture(uint32 texture, int32 width, int32 height, uint32 filter);
  bool blitHeldPicture();
  void dropHeldPicture();

  QImage heldPicture_;  // rows bottom up, RGBA
  bool heldUploaded_ = false;
  uint32 heldTexture_ = 0;
  bool sized_ = false;
  int32 logicalWidth_ = 0;
  int32 logicalHeight_ = 0;
  double pixelRatio_ = 1.0;
  uint32 readFbos_[2] = {0, 0};
  int32 readIndex_ = 0;
  QOpenGLFunctions_3_3_Core* gl_ = nullptr;
};

}  // namespace Oryol
