# The texture readers (label orxrender_textures_io): GL tests under X
# (Xvfb) against OpenCV's colour conversions and the BT.601 formulas.
find_package(OpenCV REQUIRED COMPONENTS core imgproc)
cor_test(orxrender_texture_reader_tests MODULE orxrender_textures_io NO_MAIN TIMEOUT 300
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/texture_reader_test.cpp
  LIBS orxrender_gl_test_support ORXRender opencv_imgproc)
