# Raw types, filter codes, the fast grey preview and the timing switch.
list(APPEND AREA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/raw_types.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/fast_gray.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/timing.cpp)
list(APPEND AREA_INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR}/include)
