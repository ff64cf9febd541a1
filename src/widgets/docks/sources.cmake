# The setting docks beside the player: the control panel with its export
# button and three tab pages (base settings, media processing, file facts),
# their docks, and the data the docks share.
list(APPEND AREA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/include/docks/dock_support.h
  ${CMAKE_CURRENT_LIST_DIR}/src/dock_support.cpp
  ${CMAKE_CURRENT_LIST_DIR}/include/docks/dock_tables.h
  ${CMAKE_CURRENT_LIST_DIR}/src/dock_tables.cpp
  ${CMAKE_CURRENT_LIST_DIR}/include/docks/dewarp_type_dock.h
  ${CMAKE_CURRENT_LIST_DIR}/src/dewarp_type_dock.cpp
  ${CMAKE_CURRENT_LIST_DIR}/include/docks/file_info_dock.h
  ${CMAKE_CURRENT_LIST_DIR}/src/file_info_dock.cpp
  ${CMAKE_CURRENT_LIST_DIR}/include/docks/camera_accessory_dock.h
  ${CMAKE_CURRENT_LIST_DIR}/src/camera_accessory_dock.cpp
  ${CMAKE_CURRENT_LIST_DIR}/include/docks/media_process_docks.h
  ${CMAKE_CURRENT_LIST_DIR}/src/media_process_docks.cpp
  ${CMAKE_CURRENT_LIST_DIR}/include/docks/stabilization_dock.h
  ${CMAKE_CURRENT_LIST_DIR}/src/stabilization_dock.cpp
  ${CMAKE_CURRENT_LIST_DIR}/include/docks/projection_type_dock.h
  ${CMAKE_CURRENT_LIST_DIR}/src/projection_type_dock.cpp
  ${CMAKE_CURRENT_LIST_DIR}/include/docks/stitching_docks.h
  ${CMAKE_CURRENT_LIST_DIR}/src/stitching_docks.cpp
  ${CMAKE_CURRENT_LIST_DIR}/include/docks/logo_dock.h
  ${CMAKE_CURRENT_LIST_DIR}/src/logo_dock.cpp
  ${CMAKE_CURRENT_LIST_DIR}/include/docks/base_setting_tab_page.h
  ${CMAKE_CURRENT_LIST_DIR}/src/base_setting_tab_page.cpp
  ${CMAKE_CURRENT_LIST_DIR}/include/docks/stitching_control_panel.h
  ${CMAKE_CURRENT_LIST_DIR}/src/stitching_control_panel.cpp)
list(APPEND AREA_INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR}/include)
