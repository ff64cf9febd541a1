# The remap grid that shows a whole image inside a frame.
list(APPEND AREA_SOURCES ${CMAKE_CURRENT_LIST_DIR}/src/scale_map.cpp)
list(APPEND AREA_INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR}/include)
