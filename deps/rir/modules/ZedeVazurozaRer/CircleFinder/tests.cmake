# Tests of the lens circle finder (label stitch_support_circle).
cor_test(stitch_circle_finder_tests MODULE stitch_support_circle
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/circle_filters_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/circle_finder_test.cpp
  LIBS ZedeVazurozaRer)
# The finder against the synthetic camera's pixel convention (label
# stitch_quality).
cor_test(stitch_circle_centre_tests MODULE stitch_quality
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/circle_centre_test.cpp
  LIBS ZedeVazurozaRer synthcam opencv_imgproc)
