# Tests of the network object, the progress average, the application's
# one-time post of the platform facts and the window-free pieces of the
# update check (label atelier_shell_network): a
# loopback HTTPS service with a certificate from a CA made at test time,
# trusted only by the test process.
cor_test(atelier_network_tests MODULE atelier_shell_network NO_MAIN
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/network_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/platform_info_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/update_check_test.cpp
  LIBS atelier atelier_test_main atelier_https_test_server Qt5::Test)

# Redirects of the update check on the same loopback HTTPS service (labels
# atelier_shell_network, damaged_inputs).
cor_test(atelier_network_redirect_tests MODULE atelier_shell_network damaged_inputs NO_MAIN
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/redirect_test.cpp
  LIBS atelier atelier_test_main atelier_https_test_server Qt5::Test)
