# OpenCL layer of the hpc library. The runtime is loaded at run time
# (dlopen); only the system CL headers are needed to build.
find_package(OpenCL QUIET)  # headers only; libOpenCL is never linked
find_package(OpenCV REQUIRED COMPONENTS core imgproc)

set(HPC_OPENCL_DIR ${CMAKE_CURRENT_LIST_DIR})
if(WIN32)
  set(HPC_OPENCL_PLATFORM_SRC ${HPC_OPENCL_DIR}/src/runtime/opencl_stub/opencl_platform_win.cpp)
else()
  set(HPC_OPENCL_PLATFORM_SRC ${HPC_OPENCL_DIR}/src/runtime/opencl_stub/opencl_platform_linux.cpp)
endif()

list(APPEND HPC_SOURCES
  ${HPC_OPENCL_DIR}/src/runtime/opencl_stub/opencl_core.cpp
  ${HPC_OPENCL_PLATFORM_SRC}
  ${HPC_OPENCL_DIR}/src/ocl_device.cpp
  ${HPC_OPENCL_DIR}/src/ocl_session.cpp
  ${HPC_OPENCL_DIR}/src/ocl_exec.cpp
  ${HPC_OPENCL_DIR}/src/ocl_shared_memory.cpp
  ${HPC_OPENCL_DIR}/src/ocl_mem.cpp
  ${HPC_OPENCL_DIR}/src/ocl_mem_transfer.cpp
  ${HPC_OPENCL_DIR}/src/ocl_utils.cpp
  ${HPC_OPENCL_DIR}/src/opencl_availability.cpp
  ${HPC_OPENCL_DIR}/src/opencl_kernel_cache.cpp)
# OpenCV's headers come (as system headers) with llog.
list(APPEND HPC_INCLUDE_DIRS ${HPC_OPENCL_DIR}/include)
if(OpenCL_INCLUDE_DIRS)
  list(APPEND HPC_INCLUDE_DIRS ${OpenCL_INCLUDE_DIRS})
endif()
list(APPEND HPC_PUBLIC_LIBS opencv_core)
