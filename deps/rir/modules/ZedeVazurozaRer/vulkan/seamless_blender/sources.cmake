# Seamless blender on Vulkan compute (blender type 18). Built where hpc has
# its Vulkan layer (Vulkan headers and shaderc).
set(COR_SEAMLESS_VULKAN ${HPC_VULKAN_ENABLED})
if(COR_SEAMLESS_VULKAN)
  list(APPEND AREA_SOURCES ${CMAKE_CURRENT_LIST_DIR}/src/seamless_blender_vulkan.cpp)
  list(APPEND AREA_INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR}/include)
endif()
