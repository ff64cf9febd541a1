# Steadix CUDA kernels: the per-element rules (plain C++ headers, in every
# build) and, with WITH_CUDA, the kernels and their launchers in device memory
# of cumat, compiled with fast single-precision math.
list(APPEND AREA_INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR}/include)
list(APPEND AREA_SOURCES ${CMAKE_CURRENT_LIST_DIR}/src/map_frame.cpp)
if(WITH_CUDA)
  set(_steadix_cu
    ${CMAKE_CURRENT_LIST_DIR}/src/warpper.cu
    ${CMAKE_CURRENT_LIST_DIR}/src/cubemap.cu
    ${CMAKE_CURRENT_LIST_DIR}/src/blender.cu)
  set_source_files_properties(${_steadix_cu} PROPERTIES COMPILE_OPTIONS "--use_fast_math")
  list(APPEND AREA_SOURCES ${_steadix_cu}
    ${CMAKE_CURRENT_LIST_DIR}/src/launch_check.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/weighted_blender_cuda.cpp)
  list(APPEND AREA_PUBLIC_LIBS cumat)
endif()
