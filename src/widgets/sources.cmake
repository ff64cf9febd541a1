# Application widgets: the update dialog.
list(APPEND AREA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/include/widgets/update_dialog.h
  ${CMAKE_CURRENT_LIST_DIR}/src/update_dialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/update_dialog.ui)
list(APPEND AREA_INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR}/include)
