# Graphics module tests. The types program needs no display; the GL
# programs render for real (an X display with Mesa's OpenGL: Xvfb).
cor_test(orxoryol_gfx_types_tests MODULE orxoryol_gfx
  SOURCES tests/gfx_types_test.cpp
  LIBS orxoryol)
if(TARGET orxoryol_gfx_types_tests)
  target_include_directories(orxoryol_gfx_types_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
endif()

find_package(Qt5 COMPONENTS Test)
cor_test(orxoryol_gfx_offscreen_tests MODULE orxoryol_gfx NO_MAIN TIMEOUT 120
  SOURCES
    tests/qt_main.cpp
    tests/gfx_gl_fixture.cpp
    tests/gfx_offscreen_test.cpp
  LIBS orxoryol Qt5::Test)
if(TARGET orxoryol_gfx_offscreen_tests)
  target_include_directories(orxoryol_gfx_offscreen_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
endif()
cor_test(orxoryol_gfx_bridge_tests MODULE orxoryol_gfx NO_MAIN TIMEOUT 120
  SOURCES
    tests/qt_main.cpp
    tests/gfx_gl_fixture.cpp
    tests/gfx_bridge_test.cpp
  LIBS orxoryol Qt5::Test)
if(TARGET orxoryol_gfx_bridge_tests)
  target_include_directories(orxoryol_gfx_bridge_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
endif()
