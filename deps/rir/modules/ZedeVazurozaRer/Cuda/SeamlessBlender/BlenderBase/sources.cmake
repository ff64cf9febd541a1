# CUDA seamless blender (blender types 1, 5 and 10): the CPU blender's set-up
# uploaded once, belts remapped and the seam map rewritten on the device, the
# blend by the CUDA template blender. Built where nvcc is found (WITH_CUDA).
list(APPEND AREA_INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR}/include)
if(WITH_CUDA)
  list(APPEND AREA_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/src/CudaSeamlessBlenderImpl.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/device_arrays.cpp)
endif()
