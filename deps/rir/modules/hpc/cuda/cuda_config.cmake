# CUDA toolchain of the compute layer, shared by hpc/cuda and cumat.
#
# WITH_CUDA (default: on when nvcc is found) enables the CUDA language in the
# including directory, picks the device architectures (machine code for the
# oldest architecture the toolkit supports and one newer, plus PTX of the oldest
# for forward compatibility) and provides the interface target `cor_cuda`:
# the static CUDA runtime and COR_WITH_CUDA=1 (0 without CUDA).
# Include it at file scope of every directory that compiles .cu files.

if(NOT COR_NVCC)
  find_program(COR_NVCC nvcc HINTS /usr/local/cuda/bin ENV CUDA_PATH PATH_SUFFIXES bin)
endif()
if(COR_NVCC)
  set(_cor_cuda_default ON)
else()
  set(_cor_cuda_default OFF)
endif()
option(WITH_CUDA "Build the CUDA back ends (needs nvcc)" ${_cor_cuda_default})
if(WITH_CUDA AND NOT COR_NVCC AND NOT CMAKE_CUDA_COMPILER)
  message(FATAL_ERROR "WITH_CUDA is ON but nvcc was not found; set CMAKE_CUDA_COMPILER or -DWITH_CUDA=OFF")
endif()

if(WITH_CUDA)
  if(NOT CMAKE_CUDA_COMPILER)
    set(CMAKE_CUDA_COMPILER "${COR_NVCC}" CACHE FILEPATH "CUDA compiler")
  endif()
  if(NOT COR_CUDA_ARCHITECTURES)
    execute_process(COMMAND "${CMAKE_CUDA_COMPILER}" --list-gpu-arch
                    OUTPUT_VARIABLE _cor_arch_list ERROR_QUIET RESULT_VARIABLE _cor_arch_rc)
    string(REGEX MATCHALL "compute_[0-9]+" _cor_archs "${_cor_arch_list}")
    set(_cor_oldest 9999)
    foreach(a IN LISTS _cor_archs)
      string(REPLACE "compute_" "" n "${a}")
      if(n LESS _cor_oldest)
        set(_cor_oldest ${n})
      endif()
    endforeach()
    if(_cor_oldest EQUAL 9999)
      set(_cor_oldest 75)
    endif()
    set(_cor_list "${_cor_oldest}-real")
    if(_cor_oldest LESS 86)
      list(APPEND _cor_list "86-real")
    endif()
    list(APPEND _cor_list "${_cor_oldest}-virtual")
    set(COR_CUDA_ARCHITECTURES "${_cor_list}" CACHE STRING "CUDA architectures of the compute layer")
  endif()
  set(CMAKE_CUDA_ARCHITECTURES "${COR_CUDA_ARCHITECTURES}")
  if(CCACHE_PROGRAM)
    set(CMAKE_CUDA_COMPILER_LAUNCHER "${CCACHE_PROGRAM}")
  endif()
  enable_language(CUDA)
  find_package(CUDAToolkit REQUIRED)
  # The tree is C++20 (CUDA sources follow CXX_STANDARD); older CMake releases
  # do not know nvcc's flag for it.
  if(NOT CMAKE_CUDA20_STANDARD_COMPILE_OPTION)
    set(CMAKE_CUDA20_STANDARD_COMPILE_OPTION "-std=c++20")
    set(CMAKE_CUDA20_EXTENSION_COMPILE_OPTION "-std=c++20")
  endif()

  # nvcc does not take the host compiler's warning flags: hand them through.
  get_directory_property(_cor_opts COMPILE_OPTIONS)
  set(_cor_fixed)
  foreach(o IN LISTS _cor_opts)
    if(o MATCHES "^\\$<")
      list(APPEND _cor_fixed "${o}")
    else()
      list(APPEND _cor_fixed "$<$<COMPILE_LANGUAGE:CUDA>:-Xcompiler=${o}>"
                             "$<$<NOT:$<COMPILE_LANGUAGE:CUDA>>:${o}>")
    endif()
  endforeach()
  set_directory_properties(PROPERTIES COMPILE_OPTIONS "${_cor_fixed}")

  if(NOT TARGET cor_cuda)
    add_library(cor_cuda INTERFACE)
    target_compile_definitions(cor_cuda INTERFACE COR_WITH_CUDA=1)
    target_include_directories(cor_cuda SYSTEM INTERFACE ${CUDAToolkit_INCLUDE_DIRS})
    target_link_libraries(cor_cuda INTERFACE CUDA::cudart_static)
  endif()
else()
  if(NOT TARGET cor_cuda)
    add_library(cor_cuda INTERFACE)
    target_compile_definitions(cor_cuda INTERFACE COR_WITH_CUDA=0)
  endif()
endif()

# Gives a target that holds .cu files the layer's architectures and settings.
# A target that this configuration does not build (a test program with
# COR_BUILD_TESTS=OFF, a benchmark without COR_BUILD_BENCHMARKS) is skipped.
function(cor_cuda_target target)
  if(WITH_CUDA AND TARGET ${target})
    set_target_properties(${target} PROPERTIES
      CUDA_ARCHITECTURES "${COR_CUDA_ARCHITECTURES}"
      CUDA_RUNTIME_LIBRARY Static
      CUDA_STANDARD 20)
  endif()
endfunction()
