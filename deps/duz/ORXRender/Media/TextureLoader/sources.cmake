# Texture loaders: decoded frames in memory (NV12/P010, planar YUV, packed
# RGB) into the textures of texture frames.
list(APPEND AREA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/TextureLoader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Nv12TextureLoader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Yuv420pTextureLoader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RgbTextureLoader.cpp)
list(APPEND AREA_INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR}/../..)
# The CUDA NV12 loader needs the toolkit's headers (FFmpeg's CUDA context).
include(${CMAKE_CURRENT_LIST_DIR}/../../../../rir/modules/hpc/cuda/cuda_config.cmake)
if(WITH_CUDA)
  list(APPEND AREA_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/CudaResBackendTex.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CudaNV12TextureLoader.cpp)
  list(APPEND AREA_PUBLIC_LIBS cor_cuda)
endif()
