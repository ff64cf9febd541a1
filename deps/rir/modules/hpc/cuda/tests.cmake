if(WITH_CUDA)
  cor_test(hpc_cuda_tests MODULE hpc_cuda
    SOURCES
      ${CMAKE_CURRENT_LIST_DIR}/tests/cud_device_test.cpp
      ${CMAKE_CURRENT_LIST_DIR}/tests/cud_memory_test.cpp
      ${CMAKE_CURRENT_LIST_DIR}/tests/cud_test_kernel.cu
    LIBS hpc)
  cor_cuda_target(hpc_cuda_tests)
else()
  cor_test(hpc_cuda_tests MODULE hpc_cuda
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/cuda_off_test.cpp
    LIBS hpc)
endif()
