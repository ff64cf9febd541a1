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

if(FUZZ)
  # The offset text comes from camera files: fuzz its rewrite.
  add_executable(gyrostab_offset_text_fuzzer
    ${CMAKE_CURRENT_LIST_DIR}/fuzz/offset_text_fuzzer.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/offset_text.cpp)
  target_include_directories(gyrostab_offset_text_fuzzer PRIVATE ${CMAKE_CURRENT_LIST_DIR}/include)
  target_compile_options(gyrostab_offset_text_fuzzer PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_options(gyrostab_offset_text_fuzzer PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(gyrostab_offset_text_fuzzer PRIVATE Eigen3::Eigen)
endif()
