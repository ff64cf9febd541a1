# OpenCL remaps, lens maps and the kernels' lens table (label seamless_kernels).
# OpenCV's OpenCL layer takes GPU devices only unless told otherwise: PoCL's
# CPU device serves the tests.
cor_test(opencl_dewarp_tests MODULE seamless_kernels
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/opencl_dewarp_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/kernel_lens_table_test.cpp
  LIBS ZedeVazurozaRer opencv_imgproc
  ENV OPENCV_OPENCL_DEVICE=:CPU:)
