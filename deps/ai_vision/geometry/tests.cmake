# Tests of the panorama geometry (label ai_detect_tracks): closed forms of the
# box metrics and the view projections against OpenCV's omnidirectional and
# fisheye models.
find_package(OpenCV REQUIRED COMPONENTS core calib3d ccalib)
cor_test(vision_geometry_tests MODULE ai_detect_tracks
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/geometry_test.cpp
  LIBS ai_vision opencv_calib3d opencv_ccalib)
