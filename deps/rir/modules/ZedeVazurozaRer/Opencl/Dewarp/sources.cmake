# Remaps and lens maps on OpenCV's OpenCL device, the kernel cache every
# OpenCL kernel function here shares, and the GPU kernels' lens table.
list(APPEND AREA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/opencl_kernel_cache.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/kernel_lens_table.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/OpenclDewarp.cpp)
list(APPEND AREA_INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR}/include)
