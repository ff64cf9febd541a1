# Tests of the footage filters (label gyrostab_footage).
cor_test(gyrostab_footage_tests MODULE gyrostab_footage
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/footage_fir_test.cpp
  LIBS GyrostabLib gyrostab_test_support)
