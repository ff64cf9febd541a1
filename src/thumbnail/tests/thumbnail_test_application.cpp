// The thumbnail service test programs' application: an AtelierApplication
// with the engine's platform set up around it, so that the worker can make
// its GL context.
#include <QApplication>

#include "Core/private/qt/qtPlatform.h"
#include "app/atelier_application.h"
#include "atelier_testing/test_support.h"

QApplication* atelier::testing::createTestApplication(int& argc, char** argv) {
  Oryol::PlatformSetupStage0();
  auto* app = new atelier::AtelierApplication(argc, argv);
  Oryol::PlatformSetupStage1(app);
  return app;
}
