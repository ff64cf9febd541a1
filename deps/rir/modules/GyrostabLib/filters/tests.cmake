# Tests of the gyro library's smoothing filters (label gyrostab_math).
cor_test(gyrostab_filters_tests MODULE gyrostab_math
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/sphere_position_ekf_test.cpp
  LIBS GyrostabLib)
