# BGR / YUV 4:2:0 conversion on PoCL's CPU device through OpenCV's OpenCL layer
# (OPENCV_OPENCL_DEVICE=:CPU:), against libyuv and the closed forms; and the
# no-device path with OpenCL switched off.
find_library(COR_LIBYUV yuv REQUIRED)
cor_test(stitch_colour_ocl_convert_tests MODULE stitch_colour_ocl
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/ocl_colour_convert_test.cpp
  LIBS ZedeVazurozaRer opencv_imgproc ${COR_LIBYUV}
  ENV OPENCV_OPENCL_DEVICE=:CPU:)
cor_test(stitch_colour_ocl_convert_nodevice_tests MODULE stitch_colour_ocl
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/ocl_convert_nodevice_test.cpp
  LIBS ZedeVazurozaRer
  ENV OPENCV_OPENCL_DEVICE=disabled)
if(TARGET stitch_colour_ocl_convert_tests)
  target_include_directories(stitch_colour_ocl_convert_tests PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/../ColorAdjustment/tests)
endif()
