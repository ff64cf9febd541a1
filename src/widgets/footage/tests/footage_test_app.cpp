// The footage panel's test programs run with the program's own application
// object, which holds the current preview, the footage filter and the
// registry of source groups.
#include "app/atelier_application.h"
#include "atelier_testing/test_support.h"

QApplication* atelier::testing::createTestApplication(int& argc, char** argv) {
  return new atelier::AtelierApplication(argc, argv);
}
