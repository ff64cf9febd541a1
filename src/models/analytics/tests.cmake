# Tests of the usage-event records and their store (label
# atelier_timeline_data, beside the speed-ramp track that records through
# them). The store is read back with the sqlite3 program.
cor_test(atelier_usage_event_tests MODULE atelier_timeline_data NO_MAIN
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/usage_event_test.cpp
  LIBS atelier atelier_test_main)
# Tests of the usage-event records, their store and their upload (label
# atelier_analytics_events): the records against Python's json module, the
# store through the sqlite3 program, the sender against the loopback HTTPS
# collector with the test CA openssl makes; the session's file properties of
# ffmpeg-made footage and the sender ending with the main window (X display,
# offscreen without one).
cor_test(atelier_event_records_tests MODULE atelier_analytics_events NO_MAIN
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/event_records_test.cpp
  LIBS atelier atelier_test_main)
find_package(OpenSSL REQUIRED)
cor_test(atelier_event_sender_tests MODULE atelier_analytics_events NO_MAIN TIMEOUT 120
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/event_sender_test.cpp
  LIBS atelier atelier_test_main atelier_https_test_server OpenSSL::SSL)
cor_test(atelier_analytics_session_tests MODULE atelier_analytics_events NO_MAIN TIMEOUT 300
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/analytics_session_test.cpp
    ${CMAKE_SOURCE_DIR}/src/widgets/tests/dialog_test_support.h
    ${CMAKE_SOURCE_DIR}/src/widgets/tests/dialog_test_support.cpp
    ${CMAKE_SOURCE_DIR}/src/widgets/player/tests/gl_test_application.cpp
    ${CMAKE_SOURCE_DIR}/src/widgets/tests/grab_on_failure.cpp
  LIBS atelier atelier_test_main synthcam Qt5::Test)
if(TARGET atelier_analytics_session_tests)
  target_include_directories(atelier_analytics_session_tests PRIVATE ${CMAKE_SOURCE_DIR}/src/widgets/tests)
endif()
# The collector's reply bound, the host identifier of a run whose event
# folder takes no file, and the session's system facts (labels
# atelier_analytics_events and damaged_inputs).
cor_test(atelier_analytics_repairs_tests MODULE atelier_analytics_events damaged_inputs NO_MAIN TIMEOUT 180
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/analytics_repairs_test.cpp
  LIBS atelier atelier_test_main atelier_https_test_server OpenSSL::SSL)
# Damaged event queues moved aside and made anew (labels
# atelier_analytics_events and damaged_inputs); read back with sqlite3.
cor_test(atelier_event_queue_damage_tests MODULE atelier_analytics_events damaged_inputs NO_MAIN
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/event_queue_damage_test.cpp
  LIBS atelier atelier_test_main)
