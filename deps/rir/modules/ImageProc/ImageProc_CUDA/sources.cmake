# The photo adjustments on CUDA device images (compiled with nvcc; their
# per-pixel rules are plain C++ in include/imageProc/adjust_pixel_rules.h,
# which the OpenCL area builds its programs from as well), and the Gaussian
# kernels both GPU back ends share.
list(APPEND AREA_SOURCES ${CMAKE_CURRENT_LIST_DIR}/src/gpu_gaussian.cpp)
list(APPEND AREA_INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR}/include)
list(APPEND AREA_PUBLIC_LIBS cor_cuda)
if(WITH_CUDA)
  list(APPEND AREA_SOURCES ${CMAKE_CURRENT_LIST_DIR}/src/imageProc_cuda.cu)
  list(APPEND AREA_PUBLIC_LIBS cumat)
  # Without contracted multiply-adds the device computes the host's values.
  set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/src/imageProc_cuda.cu PROPERTIES COMPILE_OPTIONS "-fmad=false")
endif()
