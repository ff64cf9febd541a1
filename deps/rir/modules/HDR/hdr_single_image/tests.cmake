# Tests of the single-image HDR on the CPU (label photo_single_hdr_cpu): the
# closed forms of the steps, the guided filter against OpenCV's, a scene with
# known truth, the pixel formats and the facade's table of answers.
find_package(OpenCV REQUIRED COMPONENTS core imgproc ximgproc)
set(_shi ${CMAKE_CURRENT_LIST_DIR})
cor_test(hdr_single_image_tests MODULE photo_single_hdr_cpu
  SOURCES
    ${_shi}/tests/hdr_steps_test.cpp
    ${_shi}/tests/hdr_cpu_test.cpp
    ${_shi}/tests/hdr_facade_test.cpp
  LIBS rir_hdr opencv_imgproc opencv_ximgproc)
if(TARGET hdr_single_image_tests)
  target_include_directories(hdr_single_image_tests PRIVATE ${_shi}/src ${_shi}/tests)
endif()
