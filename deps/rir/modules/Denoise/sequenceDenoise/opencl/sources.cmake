# The multi-frame denoiser on OpenCL (the runtime is loaded at run time, so
# this back end is always built).
list(APPEND AREA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/sequenceDenoiseCl.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/sequenceDenoiseClImpl.cpp)
list(APPEND AREA_INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR}/src)
set(COR_DENOISE_OPENCL ON)
