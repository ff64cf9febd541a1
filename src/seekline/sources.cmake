# Seekline subject tracking: the tracked areas of a clip and the project's
# area track, and the timeline's list model of the areas.
list(APPEND AREA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/include/seekline/seekline_area.h
  ${CMAKE_CURRENT_LIST_DIR}/src/seekline_area.cpp
  ${CMAKE_CURRENT_LIST_DIR}/include/seekline/seekline_area_list_model.h
  ${CMAKE_CURRENT_LIST_DIR}/src/seekline_area_list_model.cpp)
list(APPEND AREA_INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR}/include)
