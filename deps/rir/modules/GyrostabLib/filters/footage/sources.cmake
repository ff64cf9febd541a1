# Footage filters: whole-clip smoothing of an orientation path.
list(APPEND AREA_INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR}/include)
list(APPEND AREA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/footage_filter_base.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/footage_motion_filter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/footage_orient_filter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/side_directions.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/rotation_axis.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/view_port_filter.cpp)
