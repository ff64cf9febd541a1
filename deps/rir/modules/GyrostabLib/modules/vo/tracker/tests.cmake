# Tests of the robust rotation and essential-matrix estimation (label
# steadix_models) and of the tracker, corner refinement and translation
# direction (label steadix_direction).
find_package(OpenCV QUIET COMPONENTS core calib3d imgproc video features2d)
if(OpenCV_FOUND)
  set(_tracker ${CMAKE_CURRENT_LIST_DIR})
  cor_test(gyrostab_ransac_tests MODULE steadix_models
    SOURCES ${_tracker}/tests/ransac_test.cpp
    LIBS GyrostabLib opencv_calib3d)
  cor_test(gyrostab_tracker_tests MODULE steadix_direction
    SOURCES
      ${_tracker}/tests/corner_subpixel_test.cpp
      ${_tracker}/tests/klt_tracker_test.cpp
      ${_tracker}/tests/translation_direction_test.cpp
    LIBS GyrostabLib opencv_imgproc opencv_video)
endif()
