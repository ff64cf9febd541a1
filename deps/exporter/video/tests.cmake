# Clip readers on ffmpeg-made files (label exporter_media).
find_package(nlohmann_json REQUIRED)
cor_test(exporter_reader_tests MODULE exporter_media
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/video_reader_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/image_reader_test.cpp
  LIBS exporter exporter_testing knife nlohmann_json::nlohmann_json)
