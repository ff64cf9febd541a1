# Tests of the mail account's sign-in texts (label atelier_export_update_mail),
# against coreutils' base64 program.
cor_test(atelier_mail_text_tests MODULE atelier_export_update_mail NO_MAIN
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/mail_user_test.cpp
  LIBS atelier atelier_test_main)
