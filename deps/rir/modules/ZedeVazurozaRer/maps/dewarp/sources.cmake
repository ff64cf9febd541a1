# Lens maps: the lens record and its face and view maps, the panorama maps,
# the camera's lens map builder with its blend masks, the cube and pyramid
# layout maps and the fisheye point projection.
list(APPEND AREA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/dewarp_lens.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/sphere_maps.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/dewarp.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/dewarp_masks.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/view_maps.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/layout_maps.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/fisheye_points.cpp)
list(APPEND AREA_INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR}/include)
