# Texture readers: a rendered picture back into a media sample's frame as
# RGBA, NV12 or planar YUV (libyuv on the CPU path, the RGB-to-NV12
# converter on the GPU path); the CUDA reader with the toolkit only.
find_library(COR_LIBYUV yuv REQUIRED)
list(APPEND AREA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/TextureReader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OryolTextureReader.cpp)
list(APPEND AREA_INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR}/../..)
list(APPEND AREA_PRIVATE_LIBS ${COR_LIBYUV})
include(${CMAKE_CURRENT_LIST_DIR}/../../../../rir/modules/hpc/cuda/cuda_config.cmake)
if(WITH_CUDA)
  list(APPEND AREA_SOURCES ${CMAKE_CURRENT_LIST_DIR}/CudaTextureReader.cpp)
  list(APPEND AREA_PUBLIC_LIBS cor_cuda)
endif()
