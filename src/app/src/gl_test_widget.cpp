// The OpenGL capability check.
#include "app/gl_test_widget.h"

#include <QCoreApplication>
#include <QMessageBox>

#include "llog/llog.h"

namespace atelier {

GLTestWidget::GLTestWidget(QWidget* parent) : QGLWidget(parent, nullptr, Qt::WindowFlags()) {
  hide();
  const QGLFormat format = this->format();
  LLOG(INFO) << "OpenGL context version " << format.majorVersion() << "." << format.minorVersion();
  makeCurrent();
  if (!(QGLFormat::openGLVersionFlags() & QGLFormat::OpenGL_Version_3_3)) {
    initializeOpenGLFunctions();
    LLOG(WARNING) << "OpenGL has Shaders: " << hasOpenGLFeature(QOpenGLFunctions::Shaders);
    LLOG(WARNING) << "OpenGL has Framebuffers: " << hasOpenGLFeature(QOpenGLFunctions::Framebuffers);
    doneCurrent();
    QMessageBox::critical(nullptr, QCoreApplication::applicationName(),
                          tr("This program requires OpenGL version 3.3\nwith the framebuffer object extension.\n"
                             "Please upgrade your graphic card driver!"),
                          QMessageBox::Ok);
    return;
  }
  doneCurrent();
}

GLTestWidget::~GLTestWidget() = default;

}  // namespace atelier
