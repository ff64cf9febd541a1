# Tests of the camera models (label steadix_models), checked against OpenCV's
# pinhole, fisheye and omnidirectional models.
find_package(OpenCV QUIET COMPONENTS core calib3d ccalib)
if(OpenCV_FOUND)
  set(_cameras ${CMAKE_CURRENT_LIST_DIR})
  cor_test(gyrostab_cameras_tests MODULE steadix_models
    SOURCES
      ${_cameras}/tests/distortion_test.cpp
      ${_cameras}/tests/projection_test.cpp
      ${_cameras}/tests/camera_geometry_test.cpp
    LIBS GyrostabLib opencv_calib3d opencv_ccalib)
else()
  message(STATUS "GyrostabLib: camera model tests off (need OpenCV calib3d and ccalib)")
endif()
