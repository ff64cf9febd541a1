# Map primitives: rotations, the bilinear sampling core and its samplers, row
# bands on the static pools, map transforms, remaps and map masks.
list(APPEND AREA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/rotation.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/wrap_samplers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/row_bands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/map_row_transform.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/byte_remap.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/map_apply.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/direction_grid.cpp)
list(APPEND AREA_INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR}/include)
