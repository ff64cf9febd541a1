// The model tests run on the application object, on the offscreen platform.
#include "app/atelier_application.h"
#include "atelier_testing/test_support.h"

QApplication* atelier::testing::createTestApplication(int& argc, char** argv) {
  return new atelier::AtelierApplication(argc, argv);
}
