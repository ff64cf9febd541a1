# Footage orientation filter benchmark: Process over an hour of 30 fps
# orientations; prints the ratio to real time.
cor_bench(gyrostab_footage_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/footage_bench.cpp
  LIBS GyrostabLib gyrostab_test_support)
