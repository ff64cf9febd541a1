// The docks read the project through the application object (offscreen).
#include "app/atelier_application.h"
#include "atelier_testing/test_support.h"

QApplication* atelier::testing::createTestApplication(int& argc, char** argv) {
  return new atelier::AtelierApplication(argc, argv);
}
