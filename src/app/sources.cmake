# The application object with its toast requests and event filter, the
# OpenGL capability check of start-up, the one-time post of the platform
# facts, and the window-free pieces of the update check.
list(APPEND AREA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/include/app/custom_events.h
  ${CMAKE_CURRENT_LIST_DIR}/include/app/atelier_application.h
  ${CMAKE_CURRENT_LIST_DIR}/src/atelier_application.cpp
  ${CMAKE_CURRENT_LIST_DIR}/include/app/custom_event_handler.h
  ${CMAKE_CURRENT_LIST_DIR}/src/custom_event_handler.cpp
  ${CMAKE_CURRENT_LIST_DIR}/include/app/gl_test_widget.h
  ${CMAKE_CURRENT_LIST_DIR}/src/gl_test_widget.cpp
  ${CMAKE_CURRENT_LIST_DIR}/include/app/platform_info.h
  ${CMAKE_CURRENT_LIST_DIR}/src/platform_info.cpp
  ${CMAKE_CURRENT_LIST_DIR}/include/app/update_check.h
  ${CMAKE_CURRENT_LIST_DIR}/src/update_check.cpp
  ${CMAKE_CURRENT_LIST_DIR}/include/app/corvana_atelier.h
  ${CMAKE_CURRENT_LIST_DIR}/src/corvana_atelier.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/corvana_atelier_actions.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/corvana_atelier_import.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/corvana_atelier_file_commands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/corvana_atelier_edit_commands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/corvana_atelier_view_commands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/corvana_atelier_update.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/corvana_atelier_export.cpp
  ${CMAKE_CURRENT_LIST_DIR}/include/app/main_window_form.h
  ${CMAKE_CURRENT_LIST_DIR}/src/main_window_form.cpp
  ${CMAKE_CURRENT_LIST_DIR}/include/app/close_signals.h
  ${CMAKE_CURRENT_LIST_DIR}/src/close_signals_linux.cpp
  ${CMAKE_CURRENT_LIST_DIR}/include/app/program_restart.h
  ${CMAKE_CURRENT_LIST_DIR}/src/program_restart.cpp)
list(APPEND AREA_INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR}/include)
# The refusal table of the window's key-frame, trim, snapshot and Seekline
# commands.
list(APPEND AREA_SOURCES ${CMAKE_CURRENT_LIST_DIR}/include/app/edit_command_refusals.h)
# The file and export commands' boxes as one table, the taskbar progress (no
# taskbar button on this platform), and the help pages' hosts: the build
# settings ATELIER_SUPPORT_HOST and ATELIER_WEBSITE_HOST (empty by default:
# the pages are not configured), each overridden by the environment variable
# of its name.
list(APPEND AREA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/include/app/command_messages.h
  ${CMAKE_CURRENT_LIST_DIR}/src/command_messages.cpp
  ${CMAKE_CURRENT_LIST_DIR}/include/app/taskbar_progress.h
  ${CMAKE_CURRENT_LIST_DIR}/src/taskbar_progress.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/taskbar_progress_linux.cpp)
set(ATELIER_SUPPORT_HOST "" CACHE STRING "Host[:port] of the support site's help pages (empty: not configured)")
set(ATELIER_WEBSITE_HOST "" CACHE STRING "Host[:port] of the home page (empty: not configured)")
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/src/corvana_atelier_view_commands.cpp PROPERTIES
  COMPILE_DEFINITIONS "ATELIER_SUPPORT_HOST=\"${ATELIER_SUPPORT_HOST}\";ATELIER_WEBSITE_HOST=\"${ATELIER_WEBSITE_HOST}\"")
# The export records of a batch export, one per output.
list(APPEND AREA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/include/app/batch_preparation.h
  ${CMAKE_CURRENT_LIST_DIR}/src/batch_preparation.cpp)
