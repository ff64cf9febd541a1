# Tests of the lens helpers and the slow-motion rotation (label gyrostab_geometry).
cor_test(gyrostab_lens_axis_tests MODULE gyrostab_geometry
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/lens_axis_test.cpp
  LIBS GyrostabLib)
