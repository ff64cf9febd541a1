# The OpenCL seam-geometry kernels against the CPU blender's steps (label
# seamless_kernels), on PoCL's CPU device.
cor_test(opencl_seamless_utils_tests MODULE seamless_kernels
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/opencl_seamless_utils_test.cpp
  LIBS ZedeVazurozaRer
  ENV OPENCV_OPENCL_DEVICE=:CPU:)
# The OpenCL seamless blender and its per-format classes against the CPU
# seamless blender (label seamless_opencl), on PoCL's CPU device.
cor_test(opencl_seamless_blender_tests MODULE seamless_opencl
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/opencl_seamless_blender_test.cpp
  LIBS ZedeVazurozaRer synthcam opencv_imgproc
  ENV OPENCV_OPENCL_DEVICE=:CPU:)
cor_test(opencl_seamless_nodevice_tests MODULE seamless_opencl
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/opencl_seamless_nodevice_test.cpp
  LIBS ZedeVazurozaRer
  ENV OPENCV_OPENCL_DEVICE=disabled)
