# Tests of the gyro stabiliser (label gyrostab_stabilizer).
cor_test(gyrostab_stabilizer_tests MODULE gyrostab_stabilizer
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/store_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/process_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/filter_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/clip_analysis_test.cpp
  LIBS GyrostabLib gyrostab_test_support)

# Buffers come from the stabiliser cache on disk: load anything, then query.
cor_fuzz(gyrostab_buffer_fuzzer SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz/buffer_fuzzer.cpp LIBS GyrostabLib)

# Repairs found by review (label stitch_repairs beside the module's own).
cor_test(gyrostab_stabilizer_repair_tests MODULE gyrostab_stabilizer stitch_repairs
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/stillness_sign_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/buffer_contents_test.cpp
  LIBS GyrostabLib gyrostab_test_support)

# The per-frame orientations of a static time-lapse of a turning camera also
# carry the label of the photo roads' orientation tests.
cor_test_labels(gyrostab_stabilizer_tests LABELS gyrostab_stabilizer raw_photo_roads
  TESTS PerFrameTest.ATurningCameraIsOrientedAtEachFramesTime)
