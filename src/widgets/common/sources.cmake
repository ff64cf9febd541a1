# The widget kit shared by the player, the docks, the timeline and the
# dialogs: image buttons and labels, message boxes and dialogs, the two-state
# switch, the spinner and overlays, toasts and the progress button, the
# folder shown in the file manager (or named where none opens), the small
# controls and QML items, the item delegates, and the program's colours.
list(APPEND AREA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/include/widgets/look.h
  ${CMAKE_CURRENT_LIST_DIR}/include/widgets/custom_button.h
  ${CMAKE_CURRENT_LIST_DIR}/src/custom_button.cpp
  ${CMAKE_CURRENT_LIST_DIR}/include/widgets/custom_combo_box.h
  ${CMAKE_CURRENT_LIST_DIR}/src/custom_combo_box.cpp
  ${CMAKE_CURRENT_LIST_DIR}/include/widgets/circle_label.h
  ${CMAKE_CURRENT_LIST_DIR}/src/circle_label.cpp
  ${CMAKE_CURRENT_LIST_DIR}/include/widgets/farsight_entry_button.h
  ${CMAKE_CURRENT_LIST_DIR}/src/farsight_entry_button.cpp
  ${CMAKE_CURRENT_LIST_DIR}/include/widgets/custom_message_box.h
  ${CMAKE_CURRENT_LIST_DIR}/src/custom_message_box.cpp
  ${CMAKE_CURRENT_LIST_DIR}/include/widgets/reveal_in_file_manager.h
  ${CMAKE_CURRENT_LIST_DIR}/src/reveal_in_file_manager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/custom_dialog.ui
  ${CMAKE_CURRENT_LIST_DIR}/include/widgets/binary_switch_button.h
  ${CMAKE_CURRENT_LIST_DIR}/src/binary_switch_button.cpp
  ${CMAKE_CURRENT_LIST_DIR}/include/widgets/waiting_spinner_widget.h
  ${CMAKE_CURRENT_LIST_DIR}/src/waiting_spinner_widget.cpp
  ${CMAKE_CURRENT_LIST_DIR}/include/widgets/toast_widget.h
  ${CMAKE_CURRENT_LIST_DIR}/src/toast_widget.cpp
  ${CMAKE_CURRENT_LIST_DIR}/include/widgets/small_controls.h
  ${CMAKE_CURRENT_LIST_DIR}/src/small_controls.cpp
  ${CMAKE_CURRENT_LIST_DIR}/include/widgets/item_delegates.h
  ${CMAKE_CURRENT_LIST_DIR}/src/item_delegates.cpp
  ${CMAKE_CURRENT_LIST_DIR}/include/widgets/single_lens_export_settings.h
  ${CMAKE_CURRENT_LIST_DIR}/src/single_lens_export_settings.cpp)
list(APPEND AREA_INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR}/include)
