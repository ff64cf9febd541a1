# Test support shared by the gyro library's tests: closed-form camera paths.
if(COR_BUILD_TESTS)
  add_library(gyrostab_test_support INTERFACE)
  target_include_directories(gyrostab_test_support INTERFACE ${CMAKE_CURRENT_LIST_DIR}/support)
  target_link_libraries(gyrostab_test_support INTERFACE Eigen3::Eigen)
endif()
