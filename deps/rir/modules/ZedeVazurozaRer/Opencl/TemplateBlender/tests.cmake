# OpenCL template blender (label template_opencl). OpenCV's OpenCL layer takes
# GPU devices only unless told otherwise: PoCL's CPU device serves the tests.
cor_test(ocl_template_tests MODULE template_opencl
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/ocl_template_kernels_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/ocl_template_blend_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/ocl_template_colour_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/ocl_template_raw_test.cpp
  LIBS ZedeVazurozaRer synthcam opencv_imgproc
  ENV OPENCV_OPENCL_DEVICE=:CPU:)
