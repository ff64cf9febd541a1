// Qt platform and bridge tests: the engine's platform stages around a real
// QApplication (an X display, Xvfb in CI, with Mesa's OpenGL).
#include <gtest/gtest.h>

#include <QApplication>

#include "Core/private/qt/qtPlatform.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();  // listing needs no display
  Oryol::PlatformSetupStage0();
  QApplication app(argc, argv);
  Oryol::PlatformSetupStage1(&app);
  return RUN_ALL_TESTS();
}
