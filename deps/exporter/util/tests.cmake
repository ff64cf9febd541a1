# Output clocks, the rebuild and the time picker (label exporter_timing).
find_package(nlohmann_json REQUIRED)
cor_test(exporter_timing_tests MODULE exporter_timing
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/time_manager_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/pts_rebuild_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/video_time_picker_test.cpp
  LIBS exporter exporter_testing knife nlohmann_json::nlohmann_json)
# The output writer on generated frames, read back by ffprobe (label exporter_media).
cor_test(exporter_writer_tests MODULE exporter_media
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/video_writer_test.cpp
  LIBS exporter exporter_testing)
# The H.264 level for the frame size and rate, read back by ffprobe (labels
# exporter_media and damaged_inputs).
cor_test(exporter_writer_level_tests MODULE exporter_media damaged_inputs
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/video_writer_level_test.cpp
  LIBS exporter exporter_testing)
