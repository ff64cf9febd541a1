# The colour converters' programs (label orxrender_filters_programs): GL
# tests under X (Xvfb) against OpenCV's conversions and the formula.
cor_test(orxrender_converter_programs_tests MODULE orxrender_filters_programs NO_MAIN TIMEOUT 300
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/converter_program_test.cpp
  LIBS orxrender_gl_test_support ORXRender opencv_imgproc)
