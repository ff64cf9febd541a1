# The exported hub class and its implementation object.
list(APPEND AREA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/MediaSourceHub.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MediaSourceHubImpl.cpp)
