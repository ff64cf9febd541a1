# The OpenCL seam-geometry kernels against the CPU blender's steps (label
# seamless_kernels), on PoCL's CPU device.
cor_test(opencl_seamless_utils_tests MODULE seamless_kernels
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/opencl_seamless_utils_test.cpp
  LIBS ZedeVazurozaRer
  ENV OPENCV_OPENCL_DEVICE=:CPU:)
