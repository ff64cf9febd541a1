// The scene tests run on the application object under the X display when
// one is set (the scene's graphical effects need GL), else offscreen.
#include "app/atelier_application.h"
#include "atelier_testing/test_support.h"

QApplication* atelier::testing::createTestApplication(int& argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", qEnvironmentVariableIsEmpty("DISPLAY") ? "offscreen" : "xcb");
  return new atelier::AtelierApplication(argc, argv);
}
