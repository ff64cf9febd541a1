# Tests of the problem report (label atelier_analytics_report): the base64
# codec against coreutils' base64, the SMTP session and the report dialog
# against a loopback SMTP server of python3-aiosmtpd (STARTTLS with a
# certificate of the test CA openssl makes, AUTH LOGIN with a test account),
# the saved messages read back by Python's email package; the dialog's
# widgets on the X display (offscreen without one). The mail password lives
# in the desktop's secret store: the dialog's program runs with a keyring of
# its own, and one program runs with no secret service at all.
# What the dialog's test programs share: the widget helpers and the GL test
# application.
set(_report_dialog_support
  ${CMAKE_SOURCE_DIR}/src/widgets/tests/dialog_test_support.h
  ${CMAKE_SOURCE_DIR}/src/widgets/tests/dialog_test_support.cpp
  ${CMAKE_SOURCE_DIR}/src/widgets/player/tests/gl_test_application.cpp
  ${CMAKE_SOURCE_DIR}/src/widgets/tests/grab_on_failure.cpp)
cor_test(atelier_mail_codec_tests MODULE atelier_analytics_report NO_MAIN
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/mail_codec_test.cpp
  LIBS atelier atelier_test_main)
cor_test(atelier_smtp_session_tests MODULE atelier_analytics_report NO_MAIN TIMEOUT 180
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/smtp_session_test.cpp ${CMAKE_CURRENT_LIST_DIR}/tests/smtp_fixture.h
  LIBS atelier atelier_test_main atelier_https_test_server)
# The dialog reads the mail password from the desktop's secret store: the
# program runs with a keyring of its own on a private session bus.
cor_test(atelier_report_dialog_tests MODULE atelier_analytics_report NO_MAIN TIMEOUT 300
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/report_dialog_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/smtp_fixture.h
    ${_report_dialog_support}
  LIBS atelier atelier_test_main atelier_https_test_server synthcam Qt5::Test
  WRAP ${ATELIER_WITH_SECRET_SERVICE})
# The same road where no secret service answers: the session bus address
# points at nothing.
cor_test(atelier_report_no_secret_service_tests MODULE atelier_analytics_report NO_MAIN TIMEOUT 120
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/report_no_secret_service_test.cpp
    ${_report_dialog_support}
  LIBS atelier atelier_test_main synthcam Qt5::Test
  ENV DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/atelier-no-session-bus)
if(TARGET atelier_report_no_secret_service_tests)
  target_include_directories(atelier_report_no_secret_service_tests PRIVATE ${CMAKE_SOURCE_DIR}/src/widgets/tests)
endif()
foreach(_t atelier_smtp_session_tests atelier_report_dialog_tests)
  if(TARGET ${_t})
    target_compile_definitions(${_t} PRIVATE SMTP_TEST_SERVER="${CMAKE_CURRENT_LIST_DIR}/tests/smtp_test_server.py")
    target_include_directories(${_t} PRIVATE ${CMAKE_CURRENT_LIST_DIR}/tests ${CMAKE_SOURCE_DIR}/src/widgets/tests)
  endif()
endforeach()
# The session against hostile servers the test runs on 127.0.0.1: a reply
# line without end, a server that answers byte by byte, a cancel (labels
# atelier_analytics_report and damaged_inputs).
cor_test(atelier_smtp_bounds_tests MODULE atelier_analytics_report damaged_inputs NO_MAIN TIMEOUT 180
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/smtp_bounds_test.cpp ${CMAKE_CURRENT_LIST_DIR}/tests/hostile_smtp_server.h
  LIBS atelier atelier_test_main)
if(TARGET atelier_smtp_bounds_tests)
  target_include_directories(atelier_smtp_bounds_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/tests)
endif()
# The dialog while a send hangs: Escape, the time limit and a dialog gone
# while sending (labels atelier_analytics_report and damaged_inputs); with a
# keyring of its own, as the dialog's other program.
cor_test(atelier_report_dialog_cancel_tests MODULE atelier_analytics_report damaged_inputs NO_MAIN TIMEOUT 180
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/report_dialog_cancel_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/hostile_smtp_server.h
    ${_report_dialog_support}
  LIBS atelier atelier_test_main atelier_https_test_server synthcam Qt5::Test
  WRAP ${ATELIER_WITH_SECRET_SERVICE})
if(TARGET atelier_report_dialog_cancel_tests)
  target_compile_definitions(atelier_report_dialog_cancel_tests PRIVATE
    SMTP_TEST_SERVER="${CMAKE_CURRENT_LIST_DIR}/tests/smtp_test_server.py")
  target_include_directories(atelier_report_dialog_cancel_tests PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/tests ${CMAKE_SOURCE_DIR}/src/widgets/tests)
endif()

# The report dialog's words without a secret store, its title and the text
# around a screenshot (labels atelier_analytics_report and atelier_user).
cor_test(atelier_report_dialog_words_tests MODULE atelier_analytics_report atelier_user NO_MAIN TIMEOUT 120
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/report_dialog_words_test.cpp
    ${CMAKE_SOURCE_DIR}/src/widgets/tests/dialog_test_support.h
    ${CMAKE_SOURCE_DIR}/src/widgets/tests/dialog_test_support.cpp
    ${CMAKE_SOURCE_DIR}/src/widgets/player/tests/gl_test_application.cpp
    ${CMAKE_SOURCE_DIR}/src/widgets/tests/grab_on_failure.cpp
  LIBS atelier atelier_test_main synthcam Qt5::Test
  ENV DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/atelier-no-session-bus)
if(TARGET atelier_report_dialog_words_tests)
  target_include_directories(atelier_report_dialog_words_tests PRIVATE ${CMAKE_SOURCE_DIR}/src/widgets/tests)
endif()
