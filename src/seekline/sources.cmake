# Seekline subject tracking: the tracked areas of a clip and the project's
# area track.
list(APPEND AREA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/include/seekline/seekline_area.h
  ${CMAKE_CURRENT_LIST_DIR}/src/seekline_area.cpp)
list(APPEND AREA_INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR}/include)
