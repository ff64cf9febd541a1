# Tests of the debug drawing (label ai_detect_tracks).
cor_test(vision_draw_tests MODULE ai_detect_tracks
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/draw_test.cpp
  LIBS ai_vision)
