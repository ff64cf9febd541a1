# Tests of the colour table file (label ai_track_airaw): tables the test
# writes, read and applied; headers that must be refused.
cor_test(rir_lut3d_file_tests MODULE ai_track_airaw
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/lut3d_file_test.cpp
  LIBS rir_isp)
cor_fuzz(rir_lut3d_file_fuzz
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/lut3d_file_fuzz.cpp
  LIBS rir_isp)
