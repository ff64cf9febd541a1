# Single-image HDR: the facade that picks a back end, the back-end interface
# with the analysis steps every back end runs on the CPU, the CPU back end,
# the OpenCL back end (hpc's OpenCL layer, the runtime loaded at run time)
# and, where hpc has its Vulkan layer, the two Vulkan back ends.
set(_shi ${CMAKE_CURRENT_LIST_DIR})
list(APPEND AREA_SOURCES
  ${_shi}/src/singleImageHdr.cpp
  ${_shi}/src/singleImageHdrBackends.cpp
  ${_shi}/src/singleImageHdrBase.cpp
  ${_shi}/src/singleImageHdrCpu.cpp)
list(APPEND AREA_INCLUDE_DIRS ${_shi}/include)
list(APPEND AREA_PUBLIC_LIBS opencv_core opencv_imgproc)
# The raw pipeline's parallel loop (followed by ThreadSanitizer).
list(APPEND AREA_PRIVATE_LIBS rir_isp)

# hpc always carries its OpenCL layer (the loader binds the driver at run time).
set(_shi_cl OFF)
if(TARGET hpc)
  set(_shi_cl ON)
endif()
# The CUDA back end where nvcc is found (WITH_CUDA): kernels and launchers in
# its .cu file, compiled with fast math for hpc's architectures.
include(${_shi}/../../hpc/cuda/cuda_config.cmake)
list(APPEND AREA_PUBLIC_LIBS cor_cuda)
set(COR_HDR_CUDA ${WITH_CUDA} CACHE INTERNAL "the single-image HDR's CUDA back end is built")
if(COR_HDR_CUDA)
  list(APPEND AREA_SOURCES
    ${_shi}/src/SingleImageHdrCuda.cpp
    ${_shi}/src/SingleImageHdrCuda.cu)
  set_property(SOURCE ${_shi}/src/SingleImageHdrCuda.cu APPEND PROPERTY COMPILE_OPTIONS --use_fast_math)
  set_property(SOURCE ${_shi}/src/singleImageHdrBackends.cpp APPEND PROPERTY COMPILE_DEFINITIONS COR_HDR_CUDA=1)
endif()
set(COR_HDR_OPENCL ${_shi_cl} CACHE INTERNAL "the single-image HDR's OpenCL back end is built")
if(COR_HDR_OPENCL)
  list(APPEND AREA_SOURCES
    ${_shi}/src/singleImageHdrCl.cpp
    ${_shi}/src/singleImageHdrClGl.cpp
    ${_shi}/src/singleImageHdrClKernels.cpp)
  # The back-end table lists it and the facade hands it the OpenGL context.
  set_property(SOURCE ${_shi}/src/singleImageHdrBackends.cpp ${_shi}/src/singleImageHdr.cpp
    APPEND PROPERTY COMPILE_DEFINITIONS COR_HDR_OPENCL=1)
endif()
# Read by the tool's tests as well.
set(COR_HDR_VULKAN ${HPC_VULKAN_ENABLED} CACHE INTERNAL "the single-image HDR's Vulkan back ends are built")
if(COR_HDR_VULKAN)
  if(WIN32)
    set(_shi_share ${_shi}/src/singleImageHdrVulkanShare_win.cpp)
  else()
    set(_shi_share ${_shi}/src/singleImageHdrVulkanShare_linux.cpp)
  endif()
  list(APPEND AREA_SOURCES
    ${_shi}/src/singleImageHdrVulkan.cpp
    ${_shi}/src/SingleImageHdrVulkanV2.cpp
    ${_shi}/src/singleImageHdrVulkanCommon.cpp
    ${_shi}/src/singleImageHdrVulkanShaders.cpp
    ${_shi_share})
  # The back-end table lists the Vulkan back ends.
  set_property(SOURCE ${_shi}/src/singleImageHdrBackends.cpp APPEND PROPERTY COMPILE_DEFINITIONS COR_HDR_VULKAN=1)
endif()
