# The exported hub class and its implementation object.
list(APPEND AREA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/MediaSourceHub.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MediaSourceHubImpl.cpp)
# The install folder and share-file path, computed as the importer and the
# dialog compute them.
find_package(nlohmann_json REQUIRED)
list(APPEND AREA_PRIVATE_LIBS importer_common knife nlohmann_json::nlohmann_json)
# The frame records over the caller's buffers and the BGRA finishing.
list(APPEND AREA_PRIVATE_LIBS opencv_core opencv_imgproc zavavudi)
