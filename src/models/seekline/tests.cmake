# Tests of the Seekline result store (label atelier_seekline_areas): the
# databases are read back with the sqlite3 program.
cor_test(atelier_seekline_store_tests MODULE atelier_seekline_areas NO_MAIN
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/seekline_db_test.cpp
  LIBS atelier atelier_test_main SQLite::SQLite3)
