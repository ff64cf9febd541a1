# CUDA device layer of `hpc`: device, streams, textures, buffers, OpenGL interop.
include(${CMAKE_CURRENT_LIST_DIR}/cuda_config.cmake)

list(APPEND HPC_SOURCES ${CMAKE_CURRENT_LIST_DIR}/src/cuda_availability.cpp)
list(APPEND HPC_PUBLIC_LIBS cor_cuda)
if(WITH_CUDA)
  list(APPEND HPC_INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR}/include)
  list(APPEND HPC_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/src/cud_error.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/cud_device.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/cud_stream.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/cud_kernel_helper.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/cud_texture.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/cud_graphic_resource.cpp)
endif()
