# Tests of the observer pattern (label atelier_timeline_data, beside the
# speed-ramp track that notifies through it).
cor_test(atelier_observation_tests MODULE atelier_timeline_data NO_MAIN
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/observation_test.cpp
  LIBS atelier atelier_test_main)
