# The colour-table filters (label orxrender_filters_looks): GL tests under X
# (Xvfb), tables from .cube files the tests write (read with cor_filter's
# reader).
cor_test(orxrender_lut_filter_tests MODULE orxrender_filters_looks NO_MAIN TIMEOUT 600
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/lut_filter_test.cpp
  LIBS orxrender_filter_test_kit cor_cube_file)
