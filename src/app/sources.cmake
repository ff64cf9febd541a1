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
  ${CMAKE_CURRENT_LIST_DIR}/include/app/unfinished_exports.h
  ${CMAKE_CURRENT_LIST_DIR}/src/unfinished_exports.cpp
  ${CMAKE_CURRENT_LIST_DIR}/include/app/program_restart.h
  ${CMAKE_CURRENT_LIST_DIR}/src/program_restart.cpp)
list(APPEND AREA_INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR}/include)
# The refusal table of the window's key-frame, trim, snapshot and Seekline
# commands.
list(APPEND AREA_SOURCES ${CMAKE_CURRENT_LIST_DIR}/include/app/edit_command_refusals.h)
# The file and export commands' boxes as one table, the taskbar progress (no
# taskbar button on this platform), and the support site's and home page's
# hosts (help pages, the plug-in course page): the build
# settings ATELIER_SUPPORT_HOST and ATELIER_WEBSITE_HOST (empty by default:
# the pages are not configured), each overridden by the environment variable
# of its name.
list(APPEND AREA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/include/app/command_messages.h
  ${CMAKE_CURRENT_LIST_DIR}/src/command_messages.cpp
  ${CMAKE_CURRENT_LIST_DIR}/include/app/taskbar_progress.h
  ${CMAKE_CURRENT_LIST_DIR}/src/taskbar_progress.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/taskbar_progress_linux.cpp
  ${CMAKE_CURRENT_LIST_DIR}/include/app/service_hosts.h
  ${CMAKE_CURRENT_LIST_DIR}/src/service_hosts.cpp)
set(ATELIER_SUPPORT_HOST "" CACHE STRING "Host[:port] of the support site's help pages (empty: not configured)")
set(ATELIER_WEBSITE_HOST "" CACHE STRING "Host[:port] of the home page (empty: not configured)")
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/src/service_hosts.cpp PROPERTIES
  COMPILE_DEFINITIONS "ATELIER_SUPPORT_HOST=\"${ATELIER_SUPPORT_HOST}\";ATELIER_WEBSITE_HOST=\"${ATELIER_WEBSITE_HOST}\"")
# The export records of a batch export, one per output.
list(APPEND AREA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/include/app/batch_preparation.h
  ${CMAKE_CURRENT_LIST_DIR}/src/batch_preparation.cpp)
# The window's translation catalogues, one per language the Languages menu
# offers (src/app/translations/atelier_<code>.ts, refreshed from the sources
# by scripts/update-translations.sh): lrelease writes each .qm into the
# "translations" folder beside the program and the same files go into the
# resources as ":/translations/atelier_<code>.qm".
find_program(COR_LRELEASE NAMES lrelease lrelease-qt5 REQUIRED)
file(GLOB _atelier_ts CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/translations/atelier_*.ts)
set(_atelier_qm_folder ${CMAKE_CURRENT_BINARY_DIR}/translations)
set(_atelier_qrc ${_atelier_qm_folder}/translations.qrc)
set(_atelier_qm)
set(_atelier_qrc_text "<RCC>\n  <qresource prefix=\"/translations\">\n")
foreach(_ts IN LISTS _atelier_ts)
  get_filename_component(_name ${_ts} NAME_WE)
  set(_qm ${_atelier_qm_folder}/${_name}.qm)
  add_custom_command(OUTPUT ${_qm}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_atelier_qm_folder}
    COMMAND ${COR_LRELEASE} -silent ${_ts} -qm ${_qm}
    DEPENDS ${_ts} VERBATIM)
  list(APPEND _atelier_qm ${_qm})
  string(APPEND _atelier_qrc_text "    <file>${_name}.qm</file>\n")
endforeach()
string(APPEND _atelier_qrc_text "  </qresource>\n</RCC>\n")
file(CONFIGURE OUTPUT ${_atelier_qrc} CONTENT "${_atelier_qrc_text}")
set(_atelier_translations_cpp ${_atelier_qm_folder}/qrc_translations.cpp)
add_custom_command(OUTPUT ${_atelier_translations_cpp}
  COMMAND Qt5::rcc --name atelier_translations --output ${_atelier_translations_cpp} ${_atelier_qrc}
  DEPENDS ${_atelier_qrc} ${_atelier_qm} VERBATIM)
list(APPEND AREA_SOURCES ${_atelier_translations_cpp})
