# The Vulkan back end: the analysis of a reduced copy on the CPU (the SSE4.1
# back end it derives from), the correction and resize passes as compute
# shaders; built where hpc has its Vulkan layer.
set(COR_UNDERWATER_VULKAN ${HPC_VULKAN_ENABLED} CACHE INTERNAL "the underwater correction's Vulkan back end is built")
if(COR_UNDERWATER_VULKAN)
  list(APPEND AREA_SOURCES ${CMAKE_CURRENT_LIST_DIR}/src/underwater_correction_vulkan.cpp)
  list(APPEND AREA_INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR}/include)
  # The facade lists and opens the back end.
  set_property(SOURCE ${CMAKE_CURRENT_LIST_DIR}/../correction/src/underwater_correction.cpp APPEND PROPERTY
    COMPILE_DEFINITIONS COR_UNDERWATER_VULKAN=1)
endif()
