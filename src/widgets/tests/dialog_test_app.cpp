// The application object of the offscreen dialog tests: the program's own,
// through which the dialogs post toasts and find the main window and the
// source-group registry.
#include <QApplication>

#include "app/atelier_application.h"
#include "atelier_testing/test_support.h"

QApplication* atelier::testing::createTestApplication(int& argc, char** argv) {
  return new atelier::AtelierApplication(argc, argv);
}
