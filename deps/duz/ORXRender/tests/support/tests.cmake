# The render engine's GL test fixture (an offscreen OpenGL 3.3 core context,
# GL debug errors and shader logs fail the test) and the main of its GL
# tests (the engine's Qt test main); linked by the GL tests of the areas.
if(COR_BUILD_TESTS)
  find_package(OpenCV REQUIRED COMPONENTS core imgproc)
  add_library(orxrender_gl_test_support STATIC
    ${CMAKE_CURRENT_LIST_DIR}/gl_program_fixture.cpp)
  target_include_directories(orxrender_gl_test_support PUBLIC ${CMAKE_CURRENT_LIST_DIR})
  target_link_libraries(orxrender_gl_test_support
    PUBLIC ORXRender orxoryol_gl_test_support orxoryol_qt_test_main GTest::gtest opencv_core opencv_imgproc)
endif()
