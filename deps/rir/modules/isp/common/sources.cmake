# Raw types, filter codes and the fast grey preview.
list(APPEND AREA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/raw_types.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/fast_gray.cpp)
list(APPEND AREA_INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR}/include)
