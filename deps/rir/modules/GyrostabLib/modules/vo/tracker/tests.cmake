# Tests of the robust rotation and essential-matrix estimation (label steadix_models).
find_package(OpenCV QUIET COMPONENTS core calib3d)
if(OpenCV_FOUND)
  set(_tracker ${CMAKE_CURRENT_LIST_DIR})
  cor_test(gyrostab_ransac_tests MODULE steadix_models
    SOURCES ${_tracker}/tests/ransac_test.cpp
    LIBS GyrostabLib opencv_calib3d)
endif()
