# The OpenCL colour matching kernels on PoCL's CPU device (OpenCV's OpenCL
# layer reaches it only with OPENCV_OPENCL_DEVICE=:CPU:), compared with the CPU
# colour adjustment on the rig of its own tests; and the same operations with
# OpenCL switched off.
cor_test(stitch_colour_ocl_adjustment_tests MODULE stitch_colour_ocl
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/ocl_colour_adjustment_test.cpp
  LIBS ZedeVazurozaRer synthcam
  ENV OPENCV_OPENCL_DEVICE=:CPU:)
cor_test(stitch_colour_ocl_adjustment_nodevice_tests MODULE stitch_colour_ocl
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/ocl_nodevice_test.cpp
  LIBS ZedeVazurozaRer
  ENV OPENCV_OPENCL_DEVICE=disabled)
if(TARGET stitch_colour_ocl_adjustment_tests)
  target_include_directories(stitch_colour_ocl_adjustment_tests PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/tests ${CMAKE_CURRENT_LIST_DIR}/../../ColorAdjustment/tests)
endif()
