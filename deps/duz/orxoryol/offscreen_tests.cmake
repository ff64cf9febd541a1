# Offscreen environment tests: real GL under X (Xvfb with Mesa).
find_package(Qt5 COMPONENTS Test)
cor_test(orxoryol_offscreen_env_tests MODULE orxoryol_gfx NO_MAIN TIMEOUT 120
  SOURCES
    tests/qt_main.cpp
    tests/offscreen_env_test.cpp
  LIBS orxoryol orxoryol_gl_test_support Qt5::Test)
