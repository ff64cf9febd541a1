# Test support of the application's areas (library atelier_test_main, linked
# by every area's test programs instead of GoogleTest's own main; give
# cor_test NO_MAIN): a private HOME and XDG folders per test program, the Qt
# application object with the program's names, log capture and the Python
# runner.
if(COR_BUILD_TESTS)
  add_library(atelier_test_main STATIC ${CMAKE_CURRENT_LIST_DIR}/src/test_main.cpp
                                       ${CMAKE_CURRENT_LIST_DIR}/src/test_support.cpp)
  target_include_directories(atelier_test_main PUBLIC ${CMAKE_CURRENT_LIST_DIR}/include)
  target_link_libraries(atelier_test_main PUBLIC Qt5::Core Qt5::Widgets Qt5::Test GTest::gtest knife llog llog_testing)
endif()

# The private homes of the test programs leave nothing behind (labels
# hostile_inputs and atelier_test_support).
cor_test(atelier_private_home_tests MODULE hostile_inputs atelier_test_support NO_MAIN
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/private_home_test.cpp
  LIBS atelier_test_main)

# The loopback HTTPS server and test-made certificates of the network tests
# (library atelier_https_test_server; openssl makes the certificates).
if(COR_BUILD_TESTS)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(ATELIER_TEST_HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
  add_library(atelier_https_test_server STATIC ${CMAKE_CURRENT_LIST_DIR}/src/https_test_server.cpp)
  target_link_libraries(atelier_https_test_server PUBLIC atelier_test_main PkgConfig::ATELIER_TEST_HTTPLIB Qt5::Core)
endif()
