# Graphics module tests. The types program needs no display; the GL
# programs render for real (an X display with Mesa's OpenGL: Xvfb).
cor_test(orxoryol_gfx_types_tests MODULE orxoryol_gfx
  SOURCES tests/gfx_types_test.cpp
  LIBS orxoryol)
if(TARGET orxoryol_gfx_types_tests)
  target_include_directories(orxoryol_gfx_types_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
endif()
# String atoms of two threads' tables in one ordered container (sets, maps,
# the resource registry's name index); also label thread_lifetimes.
cor_test(orxoryol_string_atom_threads_tests MODULE orxoryol_gfx thread_lifetimes
  SOURCES tests/string_atom_threads_test.cpp
  LIBS orxoryol)
if(TARGET orxoryol_string_atom_threads_tests)
  target_include_directories(orxoryol_string_atom_threads_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
endif()

# The GL debug callback of the GL tests, shared with the render engine's GL
# tests.
if(COR_BUILD_TESTS)
  add_library(orxoryol_gl_test_support STATIC tests/support/gl_debug_callback.cpp)
  target_include_directories(orxoryol_gl_test_support
    PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/tests/support
    PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
  target_link_libraries(orxoryol_gl_test_support PUBLIC orxoryol GTest::gtest)
  # The Qt main of the GL tests, for test programs of other modules.
  add_library(orxoryol_qt_test_main OBJECT tests/qt_main.cpp)
  target_link_libraries(orxoryol_qt_test_main PUBLIC orxoryol GTest::gtest)
endif()

find_package(Qt5 COMPONENTS Test)
cor_test(orxoryol_gfx_offscreen_tests MODULE orxoryol_gfx NO_MAIN TIMEOUT 120
  SOURCES
    tests/qt_main.cpp
    tests/gfx_gl_fixture.cpp
    tests/gfx_offscreen_test.cpp
  LIBS orxoryol orxoryol_gl_test_support Qt5::Test)
if(TARGET orxoryol_gfx_offscreen_tests)
  target_include_directories(orxoryol_gfx_offscreen_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
endif()
# A context torn down on another thread than the one that named its shared
# resources (labels orxoryol_gfx and thread_lifetimes).
cor_test(orxoryol_gfx_teardown_tests MODULE orxoryol_gfx thread_lifetimes NO_MAIN TIMEOUT 120
  SOURCES
    tests/qt_main.cpp
    tests/gfx_teardown_test.cpp
  LIBS orxoryol Qt5::Test)
cor_test(orxoryol_gfx_bridge_tests MODULE orxoryol_gfx NO_MAIN TIMEOUT 120
  SOURCES
    tests/qt_main.cpp
    tests/gfx_gl_fixture.cpp
    tests/gfx_bridge_test.cpp
  LIBS orxoryol orxoryol_gl_test_support Qt5::Test)
if(TARGET orxoryol_gfx_bridge_tests)
  target_include_directories(orxoryol_gfx_bridge_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
endif()
