# Application models: the workspace settings store.
list(APPEND AREA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/include/models/workspace_settings.h
  ${CMAKE_CURRENT_LIST_DIR}/src/workspace_settings.cpp)
list(APPEND AREA_INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR}/include)
