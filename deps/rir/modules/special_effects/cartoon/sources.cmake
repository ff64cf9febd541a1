# The cartoon style: the facade, the back-end base with its tables and colour
# look, the three-stage CPU pipeline and, where hpc has its Vulkan layer, the
# Vulkan back end (its Gaussian, flow and LIC passes as compute shaders).
list(APPEND AREA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/cartoon_style.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/cartoon_style_base.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/cartoon_style_cpu.cpp)
list(APPEND AREA_INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR}/include)
if(HPC_VULKAN_ENABLED)
  list(APPEND AREA_SOURCES ${CMAKE_CURRENT_LIST_DIR}/src/cartoon_style_vk.cpp)
  # The facade lists and opens the back end.
  set_property(SOURCE ${CMAKE_CURRENT_LIST_DIR}/src/cartoon_style.cpp APPEND PROPERTY
    COMPILE_DEFINITIONS COR_CARTOON_VULKAN=1)
endif()
