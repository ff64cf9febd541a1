# The CUDA back end (label photo_night_denoise_gpu): the kernel's rule on
# the host, the launch geometry, no device; device tests skip without one.
if(COR_DENOISE_CUDA)
  cor_test(sequence_denoise_cuda_tests MODULE photo_night_denoise_gpu denoise
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/sequence_denoise_cuda_test.cpp
    LIBS rir_denoise hpc opencv_imgproc)
  if(TARGET sequence_denoise_cuda_tests)
    target_include_directories(sequence_denoise_cuda_tests PRIVATE
      ${CMAKE_CURRENT_LIST_DIR}/src ${CMAKE_CURRENT_LIST_DIR}/../tests ${CMAKE_CURRENT_LIST_DIR}/../src)
    cor_cuda_target(sequence_denoise_cuda_tests)
  endif()
endif()
