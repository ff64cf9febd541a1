# Application widgets: the update dialog, the feature-introduction interface
# of the controls, and the widgets' built-in pictures.
qt5_add_resources(_atelier_widget_resources ${CMAKE_CURRENT_LIST_DIR}/resources/widgets.qrc
                  ${CMAKE_CURRENT_LIST_DIR}/resources/icons.qrc)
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
# The export task list: its dialog, form and item model, and the completion
# sound beside the program (a short tone made by ffmpeg, played through Qt
# Multimedia).
find_package(Qt5 5.15 REQUIRED COMPONENTS Multimedia)
add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/complete.wav
  COMMAND ffmpeg -v error -y -f lavfi -i "sine=frequency=880:duration=0.25" -af "afade=t=out:st=0.15:d=0.1"
          -ar 44100 -ac 1 ${CMAKE_CURRENT_BINARY_DIR}/complete.wav
  VERBATIM)
list(APPEND AREA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/include/widgets/export_task_model.h
  ${CMAKE_CURRENT_LIST_DIR}/src/export_task_model.cpp
  ${CMAKE_CURRENT_LIST_DIR}/include/widgets/export_tasks_list.h
  ${CMAKE_CURRENT_LIST_DIR}/src/export_tasks_list.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/export_tasks_list.ui
  ${CMAKE_CURRENT_BINARY_DIR}/complete.wav)
list(APPEND AREA_PRIVATE_LIBS Qt5::Multimedia)
list(APPEND AREA_INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR}/include)
# The main window's plug-in advertisement, its feature-introduction cover and
# the preferences window.
list(APPEND AREA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/include/widgets/app_preference_dialog.h
  ${CMAKE_CURRENT_LIST_DIR}/src/app_preference_dialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/include/widgets/plugin_marketing_dialog.h
  ${CMAKE_CURRENT_LIST_DIR}/src/plugin_marketing_dialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/include/widgets/feature_introduction_widget.h
  ${CMAKE_CURRENT_LIST_DIR}/src/feature_introduction_widget.cpp)
# The problem-report dialog (its mail goes through src/mail).
list(APPEND AREA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/include/widgets/report_problem_dialog.h
  ${CMAKE_CURRENT_LIST_DIR}/src/report_problem_dialog.cpp)
# The import progress dialog of the main window.
list(APPEND AREA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/include/widgets/import_progress_dialog.h
  ${CMAKE_CURRENT_LIST_DIR}/src/import_progress_dialog.cpp)
# The file properties and About dialogs of the main window. The About box
# carries the build number (the build setting ATELIER_BUILD_NUMBER) and the
# source revision (made at every build, see src/CMakeLists.txt).
set(ATELIER_BUILD_NUMBER 86 CACHE STRING "Build number shown in the About box")
list(APPEND AREA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/include/widgets/properties_dialog.h
  ${CMAKE_CURRENT_LIST_DIR}/src/properties_dialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/include/widgets/about_atelier.h
  ${CMAKE_CURRENT_LIST_DIR}/src/about_atelier.cpp)
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/src/about_atelier.cpp PROPERTIES
  COMPILE_DEFINITIONS "ATELIER_BUILD_NUMBER=${ATELIER_BUILD_NUMBER}")
