# Steadix core: shared types, the lens cube map, the single-lens renderers and
# the map service (CPU back end; the GPU back ends join beside it).
list(APPEND AREA_INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR}/include)
list(APPEND AREA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/worker_pool.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/cubic2fisheye_map.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/steadixBase.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/steadix.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/steadixPro.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/steadix_opencl.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/steadix_vulkan.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/steadix_cuda.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/weighted_blender.cpp)
