# Tests of the update dialog (label atelier_export_update_mail), real widgets
# on the offscreen platform driven with QTest; a failing check saves the
# visible windows as pictures beside the test's output.
cor_test(atelier_update_dialog_tests MODULE atelier_export_update_mail NO_MAIN
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/update_dialog_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/grab_on_failure.cpp
  LIBS atelier atelier_test_main Qt5::Test)
target_compile_definitions(atelier_update_dialog_tests PRIVATE
  ATELIER_PROJECT_VERSION="${CMAKE_PROJECT_VERSION}")
