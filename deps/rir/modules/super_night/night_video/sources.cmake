# The night video: the facade, the shared base (gain map, conversions), the
# CPU and OpenCL back ends and, where hpc has its Vulkan layer, the Vulkan one.
list(APPEND AREA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/superNightVideo.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/superNightVideoBase.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/superNightVideoCpu.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/apply_gain.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/superNightVideoCl.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/superNightVideoClImp.cpp)
list(APPEND AREA_INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR}/include)
list(APPEND AREA_PUBLIC_LIBS rir_isp hpc)
set(COR_SUPER_NIGHT_VULKAN ${HPC_VULKAN_ENABLED})
if(COR_SUPER_NIGHT_VULKAN)
  list(APPEND AREA_SOURCES ${CMAKE_CURRENT_LIST_DIR}/src/superNightVideoVulkan.cpp)
endif()
