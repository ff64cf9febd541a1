# Tests of the tracking area (label ai_detect_tracks): the box predictors
# against OpenCV's Kalman filter, tracks through their cases, the smoother.
find_package(OpenCV REQUIRED COMPONENTS core calib3d video)
cor_test(vision_tracking_tests MODULE ai_detect_tracks
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/tracking_test.cpp
  LIBS ai_vision opencv_calib3d opencv_video)
