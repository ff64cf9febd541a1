# The timeline under the player: the ruler (the one pixel/time mapping) and
# the hover cursor, the key-frame strip's model and its selection states, the
# tracks model, the thumbnail image provider and the play-head, the
# speed-ramp strip's list model and edit session, the QQuickWidget host of the
# QML scene (compiled in from timeline_scene.qrc) and the panel around it.
qt5_add_resources(_atelier_timeline_scene ${CMAKE_CURRENT_LIST_DIR}/timeline_scene.qrc)
list(APPEND AREA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/include/widgets/timeline/ruler.h
  ${CMAKE_CURRENT_LIST_DIR}/src/ruler.cpp
  ${CMAKE_CURRENT_LIST_DIR}/include/widgets/timeline/flat_item_model.h
  ${CMAKE_CURRENT_LIST_DIR}/include/widgets/timeline/key_frame_selection.h
  ${CMAKE_CURRENT_LIST_DIR}/src/key_frame_selection.cpp
  ${CMAKE_CURRENT_LIST_DIR}/include/widgets/timeline/key_frame_model.h
  ${CMAKE_CURRENT_LIST_DIR}/src/key_frame_model.cpp
  ${CMAKE_CURRENT_LIST_DIR}/include/widgets/timeline/key_frame_edit.h
  ${CMAKE_CURRENT_LIST_DIR}/src/key_frame_edit.cpp
  ${CMAKE_CURRENT_LIST_DIR}/include/widgets/timeline/timeline_tracks_model.h
  ${CMAKE_CURRENT_LIST_DIR}/src/timeline_tracks_model.cpp
  ${CMAKE_CURRENT_LIST_DIR}/include/widgets/timeline/thumbnail_view_provider.h
  ${CMAKE_CURRENT_LIST_DIR}/src/thumbnail_view_provider.cpp
  ${CMAKE_CURRENT_LIST_DIR}/include/widgets/timeline/play_rate_list_model.h
  ${CMAKE_CURRENT_LIST_DIR}/src/play_rate_list_model.cpp
  ${CMAKE_CURRENT_LIST_DIR}/include/widgets/timeline/adjust_play_rate_session.h
  ${CMAKE_CURRENT_LIST_DIR}/src/adjust_play_rate_session.cpp
  ${CMAKE_CURRENT_LIST_DIR}/include/widgets/timeline/timeline_quick_widget.h
  ${CMAKE_CURRENT_LIST_DIR}/src/timeline_quick_widget.cpp
  ${CMAKE_CURRENT_LIST_DIR}/include/widgets/timeline/timeline_panel.h
  ${CMAKE_CURRENT_LIST_DIR}/src/timeline_panel.cpp
  ${_atelier_timeline_scene})
list(APPEND AREA_INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR}/include)
