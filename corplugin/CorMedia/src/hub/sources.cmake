# The exported hub class and its implementation object.
list(APPEND AREA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/MediaSourceHub.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MediaSourceHubImpl.cpp)
# The install folder and share-file path, computed as the importer and the
# dialog compute them.
list(APPEND AREA_PRIVATE_LIBS importer_common)
