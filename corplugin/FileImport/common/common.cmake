# importer_common (see corplugin/FileImport/README.md). The install folder
# comes from the environment variable CORVANA_INSTALL_LOCATION (the tests set
# it) or from the user's config file.
# The share file's members are read alike by the importer and the dialog
# (share_fields.h).
find_package(nlohmann_json REQUIRED)
add_library(importer_common STATIC
  ${CMAKE_CURRENT_LIST_DIR}/src/install_location.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/share_file_path.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/share_fields.cpp)
target_include_directories(importer_common PUBLIC ${CMAKE_CURRENT_LIST_DIR}/include)
target_link_libraries(importer_common PUBLIC cormedia_headers nlohmann_json::nlohmann_json)

cor_test(importer_common_tests MODULE importer_dialog
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/importer_common_test.cpp
  LIBS importer_common)
