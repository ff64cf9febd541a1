// The engine's Qt platform around a real QApplication where an X display
// answers; without one the texture tests skip (no application is made).
#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>

#include "Core/private/qt/qtPlatform.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (testing::GTEST_FLAG(list_tests) || !std::getenv("DISPLAY")) return RUN_ALL_TESTS();
  Oryol::PlatformSetupStage0();
  QApplication app(argc, argv);
  Oryol::PlatformSetupStage1(&app);
  return RUN_ALL_TESTS();
}
