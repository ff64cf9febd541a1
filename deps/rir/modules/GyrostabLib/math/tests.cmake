# Tests of the gyro library's maths (label gyrostab_math). The filter designs
# are checked against SciPy, run under Debian's /usr/bin/python3.
find_package(OpenCV REQUIRED COMPONENTS core imgproc calib3d)
cor_test(gyrostab_math_tests MODULE gyrostab_math
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/gyro_sample_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/orientation_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/view_direction_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/gravity_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/offset_text_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/kernels_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/filter_design_test.cpp
  LIBS GyrostabLib opencv_calib3d gyrostab_test_support)

# The offset text comes from camera files: fuzz its rewrite.
cor_fuzz(gyrostab_offset_text_fuzzer
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz/offset_text_fuzzer.cpp ${CMAKE_CURRENT_LIST_DIR}/src/offset_text.cpp
  INCLUDES ${CMAKE_CURRENT_LIST_DIR}/include
  LIBS Eigen3::Eigen)
