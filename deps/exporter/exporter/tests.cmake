# The job interface, media units and export clips (label exporter_timing).
cor_test(exporter_interface_tests MODULE exporter_timing
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/exporter_interface_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/exporter_clip_test.cpp
  LIBS exporter exporter_testing)
