# Tests of the OpenCL layer (label hpc_opencl). They run on the machine's
# real OpenCL runtime (PoCL's CPU device here).
if(NOT COR_BUILD_TESTS)
  return()
endif()

set(HPC_OPENCL_TEST_DIR ${CMAKE_CURRENT_LIST_DIR}/tests)

# Only the test files present take part, so the tree configures while a
# test file is being written.
function(hpc_opencl_existing out)
  set(files)
  foreach(f IN LISTS ARGN)
    if(EXISTS ${HPC_OPENCL_TEST_DIR}/${f})
      list(APPEND files ${HPC_OPENCL_TEST_DIR}/${f})
    endif()
  endforeach()
  set(${out} ${files} PARENT_SCOPE)
endfunction()

# Makes a few OpenCL calls under whatever RIR_OPENCL_RUNTIME it is given;
# the loader tests run it as a subprocess.
add_executable(hpc_opencl_loader_probe ${HPC_OPENCL_TEST_DIR}/opencl_loader_probe.cpp)
target_link_libraries(hpc_opencl_loader_probe PRIVATE hpc)

hpc_opencl_existing(HPC_OPENCL_TEST_SOURCES
  opencl_loader_test.cpp ocl_device_test.cpp ocl_session_test.cpp ocl_exec_test.cpp
  ocl_mem_test.cpp ocl_mem_transfer_test.cpp ocl_utils_test.cpp)
if(HPC_OPENCL_TEST_SOURCES)
  cor_test(hpc_opencl_tests MODULE hpc_opencl
    SOURCES ${HPC_OPENCL_TEST_SOURCES}
    LIBS hpc opencv_core opencv_imgproc)
endif()
if(TARGET hpc_opencl_tests)
  target_include_directories(hpc_opencl_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/src
                                                      ${HPC_OPENCL_TEST_DIR})
  target_compile_definitions(hpc_opencl_tests PRIVATE
    HPC_OPENCL_PROBE="$<TARGET_FILE:hpc_opencl_loader_probe>")
  add_dependencies(hpc_opencl_tests hpc_opencl_loader_probe)
endif()

# The same process-wide state with OpenCL switched off.
hpc_opencl_existing(HPC_OPENCL_DISABLED_SOURCES opencl_disabled_test.cpp)
if(HPC_OPENCL_DISABLED_SOURCES)
  cor_test(hpc_opencl_disabled_tests MODULE hpc_opencl
    SOURCES ${HPC_OPENCL_DISABLED_SOURCES}
    LIBS hpc
    ENV RIR_OPENCL_RUNTIME=disabled)
endif()
if(TARGET hpc_opencl_disabled_tests)
  target_include_directories(hpc_opencl_disabled_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/src)
endif()
