# Host runs of the CUDA kernels' per-element rules against the CPU back end
# (every build), and the CUDA renderer, launchers and accumulator on a device
# (CUDA builds; the device cases skip with a message where none answers).
find_package(Eigen3 REQUIRED NO_MODULE)
cor_test(steadix_cuda_rules_tests MODULE steadix_gpu
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/cuda_rules_test.cpp
  LIBS Steadix Eigen3::Eigen)
if(WITH_CUDA)
  cor_test(steadix_cuda_tests MODULE steadix_gpu
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/cuda_device_test.cpp
    LIBS Steadix Eigen3::Eigen)
endif()
# The lens, stabiliser and map comparison of the other GPU back-end tests.
foreach(_t steadix_cuda_rules_tests steadix_cuda_tests)
  if(TARGET ${_t})
    target_include_directories(${_t} PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../SteadixCore/tests)
  endif()
endforeach()
