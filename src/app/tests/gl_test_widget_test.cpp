// The OpenGL check on the X display with Mesa: a driver with 3.3 logs one
// version line and shows nothing; a driver held at 3.0
// (MESA_GL_VERSION_OVERRIDE) logs the two feature lines and shows the
// critical box, which a timer of the test closes. Mesa reads the override
// once per process, and CTest runs each test in a process of its own.
#include "app/gl_test_widget.h"

#include <QApplication>
#include <QMessageBox>
#include <QRegularExpression>
#include <QSurfaceFormat>
#include <QTimer>
#include <cstdlib>

#include <gtest/gtest.h>

#include "atelier_testing/test_support.h"

// The check needs a real OpenGL context: the X display (Xvfb) when there is
// one; without one the tests skip (the offscreen platform has no OpenGL
// here).
QApplication* atelier::testing::createTestApplication(int& argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", qEnvironmentVariableIsEmpty("DISPLAY") ? "offscreen" : "xcb");
  return new QApplication(argc, argv);
}

namespace atelier {
namespace {

bool g_contextMade = false;

// The box the check showed, closed by the test.
struct SeenBox {
  int count = 0;
  QString title;
  QString text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QMessageBox::StandardButtons buttons;
};

// Closes every message box that appears while it lives.
class BoxCloser {
 public:
  BoxCloser() {
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        ++seen.count;
        seen.title = box->windowTitle();
        seen.text = box->text();
        seen.icon = box->icon();
        seen.buttons = box->standardButtons();
        box->done(QMessageBox::Ok);
      }
    });
    timer_.start(20);
  }
  SeenBox seen;

 private:
  QTimer timer_;
};

class GLCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs an X display (Xvfb)";
    if (g_contextMade) GTEST_SKIP() << "Mesa's version override is read once per process: run this test alone";
    // The start-up default: a 3.3 core profile.
    QSurfaceFormat format;
    format.setDepthBufferSize(24);
    format.setVersion(3, 3);
    format.setProfile(QSurfaceFormat::CoreProfile);
    QSurfaceFormat::setDefaultFormat(format);
  }

  // Makes the check as the main window does, with its log and its box.
  void runCheck(std::string& log, SeenBox& box) {
    QWidget window;
    BoxCloser closer;
    {
      testing::LogCapture capture;
      new GLTestWidget(&window);
      g_contextMade = true;
      log = capture.text();
    }
    box = closer.seen;
  }
};

TEST_F(GLCheckTest, ADriverWithOpenGL33LogsOnlyTheVersion) {
  std::string log;
  SeenBox box;
  runCheck(log, box);
  const QRegularExpression version("OpenGL context version (\\d+)\\.(\\d+)");
  const QRegularExpressionMatch match = version.match(QString::fromStdString(log));
  ASSERT_TRUE(match.hasMatch()) << log;
  EXPECT_GE(match.captured(1).toInt() * 10 + match.captured(2).toInt(), 33) << log;
  EXPECT_EQ(testing::occurrences(log, "OpenGL context version "), 1u) << log;
  EXPECT_EQ(testing::occurrences(log, "OpenGL has"), 0u) << log;
  EXPECT_EQ(box.count, 0);
}

TEST_F(GLCheckTest, ADriverBelow33LogsTheFeaturesAndShowsTheCriticalBox) {
  setenv("MESA_GL_VERSION_OVERRIDE", "3.0", 1);
  std::string log;
  SeenBox box;
  runCheck(log, box);
  unsetenv("MESA_GL_VERSION_OVERRIDE");
  EXPECT_EQ(testing::occurrences(log, "OpenGL context version "), 1u) << log;
  EXPECT_EQ(testing::occurrences(log, "W "), 2u) << log;
  const QRegularExpression shaders("OpenGL has Shaders: [01]\\n");
  const QRegularExpression framebuffers("OpenGL has Framebuffers: [01]\\n");
  EXPECT_TRUE(shaders.match(QString::fromStdString(log)).hasMatch()) << log;
  EXPECT_TRUE(framebuffers.match(QString::fromStdString(log)).hasMatch()) << log;
  EXPECT_EQ(box.count, 1);
  EXPECT_EQ(box.title, "Corvana Atelier");
  EXPECT_EQ(box.text,
            "This program requires OpenGL version 3.3\nwith the framebuffer object extension.\n"
            "Please upgrade your graphic card driver!");
  EXPECT_EQ(box.icon, QMessageBox::Critical);
  EXPECT_EQ(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
}

}  // namespace
}  // namespace atelier
