# Gyro stabiliser benchmark: an hour of 1 kHz gyro through Process, and a
# clip's worth of frame lookups; prints the ratio to real time.
cor_bench(gyrostab_stabilizer_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/stabilizer_bench.cpp
  LIBS GyrostabLib gyrostab_test_support)
