# The multi-frame denoiser on CUDA, where the toolkit is found (compiled for
# cuda_config.cmake's architectures; no device is needed to build it).
if(WITH_CUDA)
  list(APPEND AREA_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/src/SequenceDenoiseCuda.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/SequenceDenoiseCudaImpl.cu)
  list(APPEND AREA_INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR}/src)
  # Separate multiplications and additions: the host rule's bytes.
  set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/src/SequenceDenoiseCudaImpl.cu PROPERTIES
    COMPILE_OPTIONS "-fmad=false")
  set(COR_DENOISE_CUDA ON)
endif()
