# Tests of the calibration residual and the marker matcher, label stitch_marker.
# The matcher tests draw their views with the feature tests' textured image.
set(_ms ${CMAKE_CURRENT_LIST_DIR}/tests)
cor_test(stitch_marker_tests MODULE stitch_marker
  SOURCES
    ${_ms}/auto_stitcher_cost_function_test.cpp
    ${_ms}/marker_matcher_test.cpp
  LIBS ZedeVazurozaRer)
if(TARGET stitch_marker_tests)
  target_include_directories(stitch_marker_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../../features/tests)
endif()

# Marker geometry, solves, stitcher and parameter search against the synthetic
# camera's truth (label stitch_calib_marker).
cor_test(stitch_calib_marker_tests MODULE stitch_calib_marker
  SOURCES
    ${_ms}/marker_geometry_test.cpp
    ${_ms}/marker_solve_test.cpp
    ${_ms}/marker_stitcher_test.cpp
  LIBS ZedeVazurozaRer synthcam)
