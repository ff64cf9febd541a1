# The footage panel: the library's thumbnail grid and tree list, the
# empty-library placeholder, the footage context menu, the clip strip under
# the player, and the auto-framing entry buttons of the footage.
list(APPEND AREA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/footage_events.h
  ${CMAKE_CURRENT_LIST_DIR}/include/widgets/footage/thumbnail_images.h
  ${CMAKE_CURRENT_LIST_DIR}/src/thumbnail_images.cpp
  ${CMAKE_CURRENT_LIST_DIR}/include/widgets/footage/clip_thumbnail_container.h
  ${CMAKE_CURRENT_LIST_DIR}/src/clip_thumbnail_container.cpp
  ${CMAKE_CURRENT_LIST_DIR}/include/widgets/footage/farsight_entry_manager.h
  ${CMAKE_CURRENT_LIST_DIR}/src/farsight_entry_manager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/include/widgets/footage/footage_list_placeholder.h
  ${CMAKE_CURRENT_LIST_DIR}/src/footage_list_placeholder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/footage_list_placeholder.ui
  ${CMAKE_CURRENT_LIST_DIR}/include/widgets/footage/footage_menu_actions.h
  ${CMAKE_CURRENT_LIST_DIR}/src/footage_menu_actions.cpp
  ${CMAKE_CURRENT_LIST_DIR}/include/widgets/footage/footage_thumbnail_widget.h
  ${CMAKE_CURRENT_LIST_DIR}/src/footage_thumbnail_widget.cpp
  ${CMAKE_CURRENT_LIST_DIR}/include/widgets/footage/footage_thumbnail_container.h
  ${CMAKE_CURRENT_LIST_DIR}/src/footage_thumbnail_container.cpp
  ${CMAKE_CURRENT_LIST_DIR}/include/widgets/footage/footage_list_widget.h
  ${CMAKE_CURRENT_LIST_DIR}/src/footage_list_widget.cpp
  ${CMAKE_CURRENT_LIST_DIR}/include/widgets/footage/footage_list_panel.h
  ${CMAKE_CURRENT_LIST_DIR}/src/footage_list_panel.cpp)
list(APPEND AREA_INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR}/include)
