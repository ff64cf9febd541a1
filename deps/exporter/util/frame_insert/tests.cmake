# Frame insertion on rendered frames and on source units (with the
# interpolator's tests under the same label).
cor_test(exporter_frame_insert_tests MODULE exporter_insert
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/video_frame_insert_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/raw_video_frame_insert_test.cpp
  LIBS exporter rir_frame_interp frame_interp_test_fixtures)
