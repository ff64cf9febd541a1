# Tests of the frame-by-frame Kalman filters (label gyrostab_footage).
cor_test(gyrostab_footage_kf_tests MODULE gyrostab_footage
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/footage_kf_test.cpp
  LIBS GyrostabLib gyrostab_test_support)
