# Application widgets: the update dialog, the feature-introduction interface
# of the controls, and the widgets' built-in pictures.
qt5_add_resources(_atelier_widget_resources ${CMAKE_CURRENT_LIST_DIR}/resources/widgets.qrc)
list(APPEND AREA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/include/widgets/update_dialog.h
  ${CMAKE_CURRENT_LIST_DIR}/src/update_dialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/update_dialog.ui
  ${CMAKE_CURRENT_LIST_DIR}/include/widgets/feature_widget.h
  ${CMAKE_CURRENT_LIST_DIR}/src/feature_widget.cpp
  ${CMAKE_CURRENT_LIST_DIR}/include/widgets/widget_resources.h
  ${CMAKE_CURRENT_LIST_DIR}/src/widget_resources.cpp
  ${CMAKE_CURRENT_LIST_DIR}/include/widgets/ai_effect_frame.h
  ${CMAKE_CURRENT_LIST_DIR}/src/ai_effect_frame.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/ai_effect_frame.ui
  ${CMAKE_CURRENT_LIST_DIR}/include/widgets/resolution_editor.h
  ${CMAKE_CURRENT_LIST_DIR}/src/resolution_editor.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/resolution_editor.ui
  ${CMAKE_CURRENT_LIST_DIR}/include/widgets/export_dialog_support.h
  ${CMAKE_CURRENT_LIST_DIR}/src/export_dialog_support.cpp
  ${CMAKE_CURRENT_LIST_DIR}/include/widgets/video_export_settings.h
  ${CMAKE_CURRENT_LIST_DIR}/src/video_export_settings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/video_export_settings.ui
  ${CMAKE_CURRENT_LIST_DIR}/include/widgets/image_export_dialog.h
  ${CMAKE_CURRENT_LIST_DIR}/src/image_export_dialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/image_export_dialog.ui
  ${CMAKE_CURRENT_LIST_DIR}/include/widgets/batch_export_pages.h
  ${CMAKE_CURRENT_LIST_DIR}/src/batch_export_pages.cpp
  ${CMAKE_CURRENT_LIST_DIR}/include/widgets/batch_export_dialog.h
  ${CMAKE_CURRENT_LIST_DIR}/src/batch_export_dialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/batch_export_dialog.ui
  ${_atelier_widget_resources})
list(APPEND AREA_INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR}/include)
