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
# Nothing of OpenCL is released during static destruction: a child process
# runs OpenCV's OpenCL layer over a probe library in place of the OpenCL
# library (label seamless_opencl).
find_library(COR_OPENCL_ICD_LIBRARY NAMES OpenCL libOpenCL.so.1)
if(COR_OPENCL_ICD_LIBRARY AND COR_BUILD_TESTS)
  add_library(opencl_exit_release_probe MODULE
    ${CMAKE_CURRENT_LIST_DIR}/tests/opencl_exit_release_probe.cpp)
  # OpenCV looks every other entry point up through the probe, so the OpenCL
  # library stays among its dependencies although the probe calls none.
  target_link_options(opencl_exit_release_probe PRIVATE LINKER:--no-as-needed)
  target_link_libraries(opencl_exit_release_probe PRIVATE ${COR_OPENCL_ICD_LIBRARY} ${CMAKE_DL_LIBS})
  cor_test(opencl_exit_release_tests MODULE seamless_opencl stitch_repairs
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/opencl_exit_release_test.cpp
    LIBS ZedeVazurozaRer synthcam ${CMAKE_DL_LIBS}
    ENV OPENCV_OPENCL_DEVICE=:CPU:)
  target_compile_definitions(opencl_exit_release_tests PRIVATE
    COR_OPENCL_EXIT_PROBE="$<TARGET_FILE:opencl_exit_release_probe>")
  add_dependencies(opencl_exit_release_tests opencl_exit_release_probe)
endif()
