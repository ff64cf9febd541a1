# CUDA template blender (blender types 1, 5 and 10): the CPU set-up uploaded
# once, frames blended on the device. Built where nvcc is found (WITH_CUDA);
# the stream comes from hpc's CUDA layer.
if(WITH_CUDA)
  list(APPEND AREA_SOURCES ${CMAKE_CURRENT_LIST_DIR}/src/CudaTemplateBlenderImpl.cpp)
  list(APPEND AREA_INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR}/include)
endif()
list(APPEND AREA_PRIVATE_LIBS hpc)
