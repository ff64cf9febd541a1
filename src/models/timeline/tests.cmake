# Tests of the reframing and speed-ramp data, the Seekline areas, the usage
# events they record and their project-file form (label
# atelier_timeline_data). The project-file tests check the written XML with
# xmllint and the stored events with the sqlite3 program.
cor_test(atelier_timeline_data_tests MODULE atelier_timeline_data NO_MAIN
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/key_frame_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/transition_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/key_frame_track_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/composite_track_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/play_rate_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/project_file_test.cpp
  LIBS atelier atelier_test_main)
