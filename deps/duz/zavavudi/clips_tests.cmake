# Tests of the clips area (label zavavudi_clips_file).
cor_test(zavavudi_clips_file_tests MODULE zavavudi_clips_file
  SOURCES tests/clips_file_test.cpp tests/media_fixtures.cpp
  LIBS zavavudi knife
  TIMEOUT 300)
