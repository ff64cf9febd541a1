# Image fusion on CUDA (with the toolkit only): the screened-Poisson method on
# cumat device images, kernels of ours on the back end's stream. The kernels'
# per-pixel rules (include/rir/image_fusion_cuda_rules.h) are plain C++ and
# always offered, for the host tests.
list(APPEND AREA_INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR}/include)
if(WITH_CUDA)
  list(APPEND AREA_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/src/image_fusion_cuda.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/fusion_cuda_kernels.cu)
  list(APPEND AREA_PUBLIC_LIBS cumat)
  # Without contracted multiply-adds the device computes the host rules' values.
  set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/src/fusion_cuda_kernels.cu PROPERTIES COMPILE_OPTIONS "-fmad=false")
endif()
