# Dynamic stitcher and its template matcher.
list(APPEND AREA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/mytemplmatch/src/my_match_template.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/dynamic_sticher.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/overlap_region_matching.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/row_tracking.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/row_chains.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/texture_mask.cpp)
list(APPEND AREA_INCLUDE_DIRS
  ${CMAKE_CURRENT_LIST_DIR}/include
  ${CMAKE_CURRENT_LIST_DIR}/mytemplmatch/include)
