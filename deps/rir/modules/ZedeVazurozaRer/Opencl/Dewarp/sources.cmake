# Remaps and lens maps on OpenCV's OpenCL device and the GPU kernels' lens
# table (the kernel cache is hpc's rir/opencl_kernel_cache.h).
list(APPEND AREA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/kernel_lens_table.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/OpenclDewarp.cpp)
list(APPEND AREA_INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR}/include)
