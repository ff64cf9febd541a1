# The demosaic handle, its algorithm base with the host tiling and mosaicing,
# RCD, and the host-only DFPD, Simple, LDI and Blur.
list(APPEND AREA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/demosaic.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/rcd_demosaic.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/rcd_opencl.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/host_demosaic.cpp)
list(APPEND AREA_INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR}/include)
# The CUDA kernels of the mosaic and of RCD (their per-site rules are plain
# C++ in include/isp/demosaic_rules.h).
if(WITH_CUDA)
  list(APPEND AREA_SOURCES ${CMAKE_CURRENT_LIST_DIR}/src/demosaic_cuda.cu)
endif()
