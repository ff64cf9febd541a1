# Tests of the offset rotation utilities (label stitch_lens_rewrite).
cor_test(stitch_offset_rotation_utils_tests MODULE stitch_lens_rewrite
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/offset_rotation_utils_test.cpp
  LIBS ZedeVazurozaRer)

# Tests of the offset calibrator and the circle finder handle on synthetic
# camera frames (label stitch_calib_marker); they share the marker tests'
# camera set-up.
cor_test(stitch_calibrator_tests MODULE stitch_calib_marker
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/offset_calibrator_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/circle_finder_handle_test.cpp
  LIBS ZedeVazurozaRer synthcam)
if(TARGET stitch_calibrator_tests)
  target_include_directories(stitch_calibrator_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/MarkerStitcher/tests)
endif()
