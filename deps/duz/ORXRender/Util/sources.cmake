# The engine core's logger and the GPU sync event.
list(APPEND AREA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/OryolLogger.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GPUSyncEvent.cpp)
list(APPEND AREA_INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR}/..)
