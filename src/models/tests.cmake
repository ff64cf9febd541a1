# Tests of the workspace settings store (label atelier_shell_paths).
cor_test(atelier_settings_tests MODULE atelier_shell_paths NO_MAIN
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/workspace_settings_test.cpp
  LIBS atelier atelier_test_main)

# Tests of the footage records (label atelier_footage_records); the file
# group is read back by Python's XML reader.
cor_test(atelier_footage_records_tests MODULE atelier_footage_records NO_MAIN
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/footage_records_test.cpp
  LIBS atelier atelier_test_main)
