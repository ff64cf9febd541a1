# Seamless blender: the back-end interface with its common state, the pixel
# samplers, the parallel remaps on the remap pool, the seam row bodies, the
# seam map steps and the CPU back end.
list(APPEND AREA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/SeamlessBlenderBase.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/parallel_remap.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/seamless_row_bodies.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/seam_maps.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/belt_plan.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/seam_setup.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/SeamlessBlenderImpl.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/seamless_pipeline.cpp)
list(APPEND AREA_INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR}/include)
list(APPEND AREA_PUBLIC_LIBS hpc)
