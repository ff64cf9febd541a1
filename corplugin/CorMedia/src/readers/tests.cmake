# The single-frame reader over files made by ffmpeg (label cormedia_files).
cor_test(cormedia_reader_tests MODULE cormedia_files TIMEOUT 300
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/single_frame_reader_test.cpp
  LIBS cormedia_core zavavudi ORXRender knife llog_testing corv_sample_writer)
# The frame extractor over files made by ffmpeg (label cormedia_files).
cor_test(cormedia_extractor_tests MODULE cormedia_files TIMEOUT 300
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/frame_extractor_test.cpp
  LIBS cormedia_core zavavudi ORXRender knife llog_testing)
