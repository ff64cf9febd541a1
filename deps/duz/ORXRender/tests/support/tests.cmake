# The render engine's GL test support: the draw kit (textures, targets,
# grids, draws, read-back with the engine; also for the benchmarks), the GL
# test fixture (an offscreen OpenGL 3.3 core context, GL debug errors and
# shader logs fail the test) and the main of the GL tests (the engine's Qt
# test main); linked by the GL tests and benchmarks of the areas.
find_package(OpenCV REQUIRED COMPONENTS core imgproc)
if(COR_BUILD_TESTS OR COR_BUILD_BENCHMARKS)
  add_library(orxrender_gl_draw STATIC ${CMAKE_CURRENT_LIST_DIR}/gl_draw_kit.cpp)
  target_include_directories(orxrender_gl_draw PUBLIC ${CMAKE_CURRENT_LIST_DIR})
  target_link_libraries(orxrender_gl_draw PUBLIC ORXRender opencv_core)
endif()
if(COR_BUILD_TESTS)
  add_library(orxrender_gl_test_support STATIC
    ${CMAKE_CURRENT_LIST_DIR}/gl_program_fixture.cpp)
  target_include_directories(orxrender_gl_test_support PUBLIC ${CMAKE_CURRENT_LIST_DIR})
  target_link_libraries(orxrender_gl_test_support
    PUBLIC orxrender_gl_draw orxoryol_gl_test_support orxoryol_qt_test_main GTest::gtest opencv_core opencv_imgproc)
endif()
