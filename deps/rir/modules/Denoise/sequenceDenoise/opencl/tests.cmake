# The OpenCL back end on PoCL beside the CPU (label photo_night_denoise_gpu).
cor_test(sequence_denoise_cl_tests MODULE photo_night_denoise_gpu denoise
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/sequence_denoise_cl_test.cpp
  LIBS rir_denoise hpc opencv_imgproc)
if(TARGET sequence_denoise_cl_tests)
  target_include_directories(sequence_denoise_cl_tests PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/src ${CMAKE_CURRENT_LIST_DIR}/../tests ${CMAKE_CURRENT_LIST_DIR}/../src)
endif()
