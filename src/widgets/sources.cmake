# Application widgets: the update dialog and the feature-introduction
# interface of the controls.
list(APPEND AREA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/include/widgets/update_dialog.h
  ${CMAKE_CURRENT_LIST_DIR}/src/update_dialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/update_dialog.ui
  ${CMAKE_CURRENT_LIST_DIR}/include/widgets/feature_widget.h
  ${CMAKE_CURRENT_LIST_DIR}/src/feature_widget.cpp)
list(APPEND AREA_INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR}/include)
