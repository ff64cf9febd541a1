# Tests of the orientation window kernels (label gyrostab_geometry: they keep
# paths within the view boundary).
cor_test(gyrostab_orientation_windows_tests MODULE gyrostab_geometry
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/orientation_windows_test.cpp
  LIBS GyrostabLib)
