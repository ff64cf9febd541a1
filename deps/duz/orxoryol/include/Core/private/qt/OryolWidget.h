#pragma once
// Qt widget that shows what an App renders on its own thread: it hands its
// size (and, where it has one, its context) to the App's bridge, shows the
// bridge's front framebuffer when Qt paints, and forwards input to the
// bridge's listener.
//
// It shows the frames one of two ways, chosen when it is made:
//  - GLWidget: a QOpenGLWidget filling it (transparent for the mouse, never
//    focused: events reach this widget) blits the front's texture. Qt then
//    composes the whole window through OpenGL.
//  - Raster: no OpenGL in the window. The render thread reads each frame back
//    into a CPU image and this widget paints it with the raster engine, which
//    is cheaper where OpenGL itself is drawn on the CPU (llvmpipe and its
//    kind): no composition context, texture or blitter program.
// The default is Raster on a software renderer and GLWidget on any other;
// COR_PREVIEW_SURFACE=gl or =raster in the environment stands over that, and
// setDefaultPresentation over both (for widgets made afterwards).
#include <QImage>
#include <QWidget>

#include "Core/private/qt/qtBridge.h"

class QOpenGLFunctions_3_3_Core;
class QOpenGLWidget;
class QPainter;
class QPaintDevice;

namespace Oryol {

class App;

class OryolWidget : public QWidget, public _priv::qtBridge::UpdateListener {
  Q_OBJECT

 public:
  enum class Presentation { GLWidget, Raster };

  explicit OryolWidget(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
  ~OryolWidget() override;

  // What widgets made from now on use (see above).
  static Presentation defaultPresentation();
  static void setDefaultPresentation(Presentation presentation);
  Presentation presentation() const { return presentation_; }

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

  // The picture as shown (frame or held picture or black, then what
  // paintOver draws), in device pixels; a null image before the widget was
  // first sized.
  QImage grabFramebuffer();

  // Render thread: a new front frame exists.
  void onUpdate() override;

 signals:
  void contentUpdate();

 public slots:
  void onScreenChanged();

 protected:
  // Draws over the picture on either path: device is what shows it (the
  // widget, its GL surface, or a grabbed image), in the widget's logical
  // coordinates. Nothing by default.
  virtual void paintOver(QPaintDevice* device);
  // Repaints the picture (and what paintOver draws).
  void updatePicture();

  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  class GLSurface;
  friend class GLSurface;

  _priv::qtBridge* bridge() const;
  _priv::qtBridge::InputEventListener* inputListener() const;
  void connectToBridge();
  void recordSharedContext();
  void watchScreen();
  int32 deviceWidth() const;
  int32 deviceHeight() const;
  // The drawing area's size in logical pixels (both paths).
  void sized(int w, int h);

  // GLWidget path, the surface's context current.
  void initializeSurface();
  void paintSurface();
  // Blits a texture of width x height over the surface.
  void blitTexture(uint32 texture, int32 width, int32 height, uint32 filter);
  bool blitHeldPicture();
  void dropHeldTexture();

  // Raster path: the picture into painter (logical coordinates).
  void paintPicture(QPainter& painter);

  Presentation presentation_;
  GLSurface* surface_ = nullptr;  // GLWidget path only
  App* renderer_ = nullptr;
  bool screenWatched_ = false;

  // Raster: as given; GLWidget: rows bottom up, RGBA, for its texture.
  QImage heldPicture_;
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
