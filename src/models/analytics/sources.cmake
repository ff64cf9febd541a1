# Usage events: their JSON records, the SQLite event store and the tracker
# through which the program records them.
find_package(nlohmann_json REQUIRED)
find_package(SQLite3 REQUIRED)
list(APPEND AREA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/include/models/analytics/properties_object.h
  ${CMAKE_CURRENT_LIST_DIR}/src/properties_object.cpp
  ${CMAKE_CURRENT_LIST_DIR}/include/models/analytics/track_event.h
  ${CMAKE_CURRENT_LIST_DIR}/src/track_event.cpp
  ${CMAKE_CURRENT_LIST_DIR}/include/models/analytics/event_storage.h
  ${CMAKE_CURRENT_LIST_DIR}/src/event_storage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/include/models/analytics/event_tracker.h
  ${CMAKE_CURRENT_LIST_DIR}/src/event_tracker.cpp)
list(APPEND AREA_INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR}/include)
list(APPEND AREA_PUBLIC_LIBS nlohmann_json::nlohmann_json)
list(APPEND AREA_PRIVATE_LIBS SQLite::SQLite3)
