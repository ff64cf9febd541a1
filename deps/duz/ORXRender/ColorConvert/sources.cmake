# The colour converters: YUV planes to RGBA (2-D and rectangle textures) and
# RGBA to packed NV12, drawn with the engine's graphics.
list(APPEND AREA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/ColorConverter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/YuvToRgbConverter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OpenGLTextureRectNV12ToRgbConverter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RgbToYuvConverter.cpp)
list(APPEND AREA_INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR}/..)
# The CUDA kernels of RGBA to YUV (with the toolkit only).
include(${CMAKE_CURRENT_LIST_DIR}/../../../rir/modules/hpc/cuda/cuda_config.cmake)
if(WITH_CUDA)
  list(APPEND AREA_SOURCES ${CMAKE_CURRENT_LIST_DIR}/Cuda/rgb2yuv_kernels.cu)
  list(APPEND AREA_PUBLIC_LIBS cor_cuda)
endif()
