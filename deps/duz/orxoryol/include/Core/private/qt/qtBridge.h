#pragma once
// Link between an App's render thread and the Qt widget that shows its
// frames. The render thread draws with its own context into the back of two
// framebuffers; present makes it the front, which the widget copies to the
// screen under the frame lock. A widget with a context of its own has the
// render context made in its share group and blits the front's texture; a
// widget without one (painted by the raster engine) has present read each
// frame back into the CPU image beside its framebuffer, rows top down, and
// paints that.
#include <QImage>
#include <list>
#include <mutex>

#include "Core/Types.h"

class QOpenGLContext;
class QOffscreenSurface;
class QOpenGLFunctions_3_3_Core;
class QInputEvent;

namespace Oryol {

class App;

namespace _priv {

class qtBridge {
 public:
  struct DisplayParam {
    int32 redBits = 8;
    int32 greenBits = 8;
    int32 blueBits = 8;
    int32 alphaBits = 8;
    int32 depthBits = 16;
    int32 stencilBits = 8;
    int32 samples = 0;
    int32 majorVersion = 3;
    int32 minorVersion = 3;
  };

  struct FBO {
    uint32 texture = 0;
    uint32 depthRenderbuffer = 0;
    uint32 colorRenderbuffer = 0;
    uint32 framebuffer = 0;
    uint32 resolveFramebuffer = 0;
    int32 width = 0;
    int32 height = 0;
    bool valid = false;
    bool ready = false;
    bool locked = false;
    // The framebuffer that holds the colour image.
    uint32 colorFramebuffer() const { return colorRenderbuffer ? resolveFramebuffer : framebuffer; }
  };

  struct FrameInfo {
    uint32 framebuffer = 0;
    uint32 texture = 0;
    int32 width = 0;
    int32 height = 0;
    // The frame read back (rows top down, QImage::Format_RGB32), where the
    // widget has no context; valid until the unlock.
    const QImage* image = nullptr;
  };

  class UpdateListener {
   public:
    virtual ~UpdateListener() = default;
    // A new front frame is available (render thread).
    virtual void onUpdate() = 0;
  };

  class InputEventListener {
   public:
    virtual ~InputEventListener() = default;
    // type: 0 press, 1 release, 2 double click, 3 move, 4 wheel; event is
    // the QMouseEvent or QWheelEvent.
    virtual void onMouseEvent(int32 type, QInputEvent* event) = 0;
    // type: 0 press, 1 release; event is the QKeyEvent.
    virtual void onKeyEvent(int32 type, QInputEvent* event) = 0;
  };

  qtBridge() = default;
  ~qtBridge();
  qtBridge(const qtBridge&) = delete;
  qtBridge& operator=(const qtBridge&) = delete;

  // [constructing thread]
  void attach(App* app);
  void discard();
  // [GUI] widgetContext null: the widget has no context, the render
  // context shares with none and present reads each frame back.
  void notifyGLInited(QOpenGLContext* widgetContext, int32 width, int32 height,
                      double devicePixelRatio);
  void setFramebufferSize(int32 width, int32 height, double devicePixelRatio);
  bool lockFrontFramebuffer(FrameInfo* info);
  void unlockFrontFramebuffer();
  void addUpdateListener(UpdateListener* listener);
  void removeUpdateListener(UpdateListener* listener);
  // [any]
  bool isGLInited();
  // Whether present reads its frames back into CPU images.
  bool readsBack();
  void getFramebufferSize(int32* width, int32* height, double* devicePixelRatio);
  // [render]
  void renderFrame();
  void createDisplay(const DisplayParam& param);
  void destroyDisplay();
  void makeCurrent();
  // Releases the render context from the calling thread when it is current.
  void releaseCurrent();
  void bindBackFramebuffer();
  void resizeDisplay(int32 width, int32 height);
  void present();
  void setInputEventListener(InputEventListener* listener) { inputListener_ = listener; }
  InputEventListener* inputEventListener() const { return inputListener_; }
  QOpenGLFunctions_3_3_Core* glFuncs() const { return glFuncs_; }
  QOpenGLContext* renderContext() const { return context_; }

  // Copies of the two records (for inspection; under the frame lock).
  FBO frontFBO();
  FBO backFBO();

 private:
  void createFBO(const DisplayParam& param, int32 width, int32 height, FBO& fbo);
  void destroyFBO(FBO& fbo);
  // Render context current: the colour of fbo into image (its size).
  void readBack(const FBO& fbo, QImage& image);

  App* app_ = nullptr;
  QOpenGLContext* widgetContext_ = nullptr;
  bool glInited_ = false;
  bool readBack_ = false;
  QOpenGLContext* context_ = nullptr;
  QOffscreenSurface* surface_ = nullptr;
  DisplayParam param_;
  int32 width_ = 0;
  int32 height_ = 0;
  double devicePixelRatio_ = 1.0;
  std::mutex mutex_;
  FBO fbos_[2];
  QImage images_[2];  // beside fbos_ where frames are read back
  int32 frontIndex_ = 0;
  int32 lockedIndex_ = -1;  // GUI thread only: the record it holds locked
  QOpenGLFunctions_3_3_Core* glFuncs_ = nullptr;
  std::mutex listenerMutex_;
  std::list<UpdateListener*> updateListeners_;
  InputEventListener* inputListener_ = nullptr;
};

}  // namespace _priv
}  // namespace Oryol
