# Tests of the usage-event records and their store (label
# atelier_timeline_data, beside the speed-ramp track that records through
# them). The store is read back with the sqlite3 program.
cor_test(atelier_usage_event_tests MODULE atelier_timeline_data NO_MAIN
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/usage_event_test.cpp
  LIBS atelier atelier_test_main)
