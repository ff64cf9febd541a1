# The key-frame settings dock beside the timeline: the view-preset strip, the
# key-frame pane (time editor and view values) and the dock with its
# transition list, and their icons; the timeline's play-rate combo box.
qt5_add_resources(_atelier_key_frame_dock_resources ${CMAKE_CURRENT_LIST_DIR}/resources/key_frame_dock.qrc)
list(APPEND AREA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/include/docks/projection_mode_dock.h
  ${CMAKE_CURRENT_LIST_DIR}/src/projection_mode_dock.cpp
  ${CMAKE_CURRENT_LIST_DIR}/include/docks/key_frame_pane.h
  ${CMAKE_CURRENT_LIST_DIR}/src/key_frame_pane.cpp
  ${CMAKE_CURRENT_LIST_DIR}/include/docks/key_frame_settings_dock.h
  ${CMAKE_CURRENT_LIST_DIR}/src/key_frame_settings_dock.cpp
  ${CMAKE_CURRENT_LIST_DIR}/include/docks/play_rate_combo_box.h
  ${CMAKE_CURRENT_LIST_DIR}/src/play_rate_combo_box.cpp
  ${_atelier_key_frame_dock_resources})
list(APPEND AREA_INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR}/include)
