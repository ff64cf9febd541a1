# The settings window on real widgets, the request reader and the program's
# start-up (label importer_dialog; needs a display).
cor_test(importer_menu_tests MODULE importer_dialog NO_MAIN
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/main.cpp
    ${CMAKE_CURRENT_LIST_DIR}/premiere_dialog_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/request_reader_test.cpp
  LIBS importer_menu_core knife Qt5::Test)
if(TARGET importer_menu_tests)
  find_package(Qt5 5.15 REQUIRED COMPONENTS Test)
  add_dependencies(importer_menu_tests ImporterMenu)
  target_compile_definitions(importer_menu_tests PRIVATE
    "IMPORTER_MENU_PROGRAM=\"$<TARGET_FILE:ImporterMenu>\""
    "COR_PLUGIN_DIR=\"${COR_PLUGIN_DIR}\"")
endif()
