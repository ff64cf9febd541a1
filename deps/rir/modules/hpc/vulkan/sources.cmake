# Vulkan layer of the hpc library. The Vulkan loader is opened at run time,
# so only the headers are needed here; shaderc compiles GLSL to SPIR-V.
find_package(Vulkan QUIET)
find_package(OpenCV QUIET COMPONENTS core)
find_package(PkgConfig QUIET)
find_package(Threads REQUIRED)
# Debian's libshaderc.so leaves glslang unresolved; the combined static
# library with glslang and SPIRV-Tools beside it links on its own.
if(PkgConfig_FOUND)
  pkg_check_modules(HPC_SHADERC QUIET shaderc_combined spirv glslang SPIRV-Tools)
  if(NOT HPC_SHADERC_FOUND)
    pkg_check_modules(HPC_SHADERC QUIET shaderc)
  endif()
endif()
if(NOT HPC_SHADERC_FOUND)
  find_library(HPC_SHADERC_LIBRARY NAMES shaderc_combined shaderc_shared shaderc)
endif()

set(_hpc_vk_headers "")
if(Vulkan_FOUND)
  set(_hpc_vk_headers ${Vulkan_INCLUDE_DIRS})
elseif(EXISTS /usr/include/vulkan/vulkan_core.h)
  set(_hpc_vk_headers /usr/include)
endif()

if(_hpc_vk_headers AND OpenCV_FOUND AND (HPC_SHADERC_FOUND OR HPC_SHADERC_LIBRARY))
  set(HPC_VULKAN_ENABLED ON)
  set(_vk ${CMAKE_CURRENT_LIST_DIR})
  list(APPEND HPC_SOURCES
    ${_vk}/src/vulkan_library_linux.cpp
    ${_vk}/src/vulkan_runtime.cpp
    ${_vk}/src/vulkan_utils.cpp
    ${_vk}/src/vulkan_device.cpp
    ${_vk}/src/vulkan_layout_transition.cpp
    ${_vk}/src/vulkan_command_buffer.cpp
    ${_vk}/src/vulkan_buffer.cpp
    ${_vk}/src/vulkan_sampler.cpp
    ${_vk}/src/vulkan_texture.cpp
    ${_vk}/src/vulkan_shader.cpp
    ${_vk}/src/vulkan_compute_pipeline.cpp
    ${_vk}/src/vulkan_availability.cpp
    ${_vk}/src/gpu_mem.cpp)
  list(APPEND HPC_INCLUDE_DIRS ${_vk}/include ${_hpc_vk_headers})
  # The software-device answers ask the Vulkan device too.
  get_filename_component(_hpc_software_devices ${_vk}/../common/src/software_devices.cpp ABSOLUTE)
  set_source_files_properties(${_hpc_software_devices} PROPERTIES COMPILE_DEFINITIONS HPC_VULKAN_LAYER=1)
  list(APPEND HPC_PUBLIC_LIBS opencv_core)
  if(HPC_SHADERC_FOUND)
    list(APPEND HPC_PRIVATE_LIBS ${HPC_SHADERC_LINK_LIBRARIES} Threads::Threads)
  else()
    list(APPEND HPC_PRIVATE_LIBS ${HPC_SHADERC_LIBRARY} Threads::Threads)
  endif()
else()
  set(HPC_VULKAN_ENABLED OFF)
  message(STATUS "hpc: Vulkan layer off (needs Vulkan headers, OpenCV core and shaderc)")
endif()
# Modules with a Vulkan back end build it when this is on (they come after hpc).
set(HPC_VULKAN_ENABLED ${HPC_VULKAN_ENABLED} CACHE INTERNAL "hpc has its Vulkan layer")
