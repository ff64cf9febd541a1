# Tests of the observer pattern and the time-scale creators (label
# atelier_footage_records; the observers also under atelier_timeline_data,
# beside the speed-ramp track that notifies through them).
cor_test(atelier_observation_tests MODULE atelier_footage_records atelier_timeline_data NO_MAIN
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/observation_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/time_scale_creators_test.cpp
  LIBS atelier atelier_test_main)
