# Input handlers of the render models: dragging the flat panorama's sphere.
list(APPEND AREA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/SphereRotateController.cpp)
list(APPEND AREA_INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR}/../..)
