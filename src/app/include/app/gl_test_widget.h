// atelier::GLTestWidget: the once-per-run check that the graphics driver
// offers OpenGL 3.3, which the render engine needs. The main window makes
// one as a hidden child while it is built and lets it go once it has
// looked; its constructor logs the context version and, on a
// driver below 3.3, the shader and framebuffer features and tells the user
// in a critical message box. The program goes on either way.
#pragma once

#include <QGLWidget>
#include <QOpenGLFunctions>
#include <cstdint>

namespace atelier {

class GLTestWidget : public QGLWidget, protected QOpenGLFunctions {
  Q_OBJECT

 public:
  explicit GLTestWidget(QWidget* parent = nullptr);
  ~GLTestWidget() override;

 private:
  int32_t reserved_ = 0;
};

}  // namespace atelier
