# Helpers shared by the export pipeline's tests (header only).
if(COR_BUILD_TESTS AND NOT TARGET exporter_testing)
  add_library(exporter_testing INTERFACE)
  target_include_directories(exporter_testing INTERFACE ${CMAKE_CURRENT_LIST_DIR}/include)
  find_package(nlohmann_json REQUIRED)
  target_link_libraries(exporter_testing INTERFACE GTest::gtest llog_testing knife nlohmann_json::nlohmann_json)
endif()
