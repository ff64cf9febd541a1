# Tests of the gyro library's maths (label gyrostab_math).
find_package(OpenCV REQUIRED COMPONENTS core imgproc calib3d)
cor_test(gyrostab_math_tests MODULE gyrostab_math
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/gyro_sample_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/orientation_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/view_direction_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/gravity_test.cpp
  LIBS GyrostabLib opencv_calib3d gyrostab_test_support)
