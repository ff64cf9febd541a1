# View boundaries of the gyro library and the lens models they measure against.
list(APPEND AREA_INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR}/include)
list(APPEND AREA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/lens_projections.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/geometry_wrapper.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/project_boundary.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/view_boundaries.cpp)
