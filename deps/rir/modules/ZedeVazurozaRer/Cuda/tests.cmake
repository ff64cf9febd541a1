# The CUDA element rules run on the host against the CPU rules, the device
# list without a device, and (where a device answers) the launchers (label
# seamless_kernels).
cor_cuda_target(ZedeVazurozaRer)
set(_cuda_kernel_test_sources
  ${CMAKE_CURRENT_LIST_DIR}/tests/cuda_kernel_rules_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/cuda_device_test.cpp)
if(WITH_CUDA)
  list(APPEND _cuda_kernel_test_sources ${CMAKE_CURRENT_LIST_DIR}/tests/cuda_launchers_test.cpp)
endif()
cor_test(cuda_kernel_rules_tests MODULE seamless_kernels
  SOURCES ${_cuda_kernel_test_sources}
  LIBS ZedeVazurozaRer opencv_imgproc)
