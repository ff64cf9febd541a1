# Seamless blender on Vulkan compute (blender type 18). Built where hpc has
# its Vulkan layer (Vulkan headers and shaderc).
set(_seam_vk_on OFF)
if(TARGET hpc)
  get_target_property(_seam_vk_hpc_dirs hpc INTERFACE_INCLUDE_DIRECTORIES)
  if(_seam_vk_hpc_dirs MATCHES "hpc/vulkan/include")
    set(_seam_vk_on ON)
  endif()
endif()
set(COR_SEAMLESS_VULKAN ${_seam_vk_on})
if(_seam_vk_on)
  list(APPEND AREA_SOURCES ${CMAKE_CURRENT_LIST_DIR}/src/seamless_blender_vulkan.cpp)
  list(APPEND AREA_INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR}/include)
endif()
