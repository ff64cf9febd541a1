# CUDA kernel modules of the stitching back ends (seam, template, dewarp and
# transform kernels) and the CUDA device list. The per-element rules of the
# kernels are plain C++ headers, so they build (and are tested) without CUDA;
# the kernels and their launchers build where nvcc is found.
include(${CMAKE_CURRENT_LIST_DIR}/../../hpc/cuda/cuda_config.cmake)
list(APPEND AREA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/Device/src/CudaDevice.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/cuda_cor_host.cpp)
list(APPEND AREA_INCLUDE_DIRS
  ${CMAKE_CURRENT_LIST_DIR}/include
  ${CMAKE_CURRENT_LIST_DIR}/Device/include)
list(APPEND AREA_PUBLIC_LIBS cor_cuda cumat)
if(WITH_CUDA)
  list(APPEND AREA_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/src/cuda_launch_util.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/cuda_cor_seamless.cu
    ${CMAKE_CURRENT_LIST_DIR}/src/cuda_cor_template.cu
    ${CMAKE_CURRENT_LIST_DIR}/src/cuda_cor.cu
    ${CMAKE_CURRENT_LIST_DIR}/src/cudaTransform.cu)
endif()
