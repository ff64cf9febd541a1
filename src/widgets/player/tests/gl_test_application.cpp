// The application object of the test programs that show engine widgets:
// on an X display the xcb platform with the engine's platform stages around
// the application object (so GL contexts are real); without one the
// offscreen platform, where the GL cases skip.
#include <QApplication>

#include "Core/private/qt/qtPlatform.h"
#include "app/atelier_application.h"
#include "atelier_testing/test_support.h"

QApplication* atelier::testing::createTestApplication(int& argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("DISPLAY")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return new atelier::AtelierApplication(argc, argv);
  }
  qputenv("QT_QPA_PLATFORM", "xcb");
  Oryol::PlatformSetupStage0();
  auto* app = new atelier::AtelierApplication(argc, argv);
  Oryol::PlatformSetupStage1(app);
  return app;
}
