# Usage events: their JSON records, the SQLite event store, the sender that
# uploads the store (on a thread of its own, Qt Network over TLS) and the
# tracker through which the program records them. The collector is the build
# setting ATELIER_COLLECTOR_HOST (host[:port]; empty: records are stored and
# nothing is sent), its application id ATELIER_COLLECTOR_APP_ID; each is
# overridden by the environment variable of its name.
find_package(nlohmann_json REQUIRED)
find_package(SQLite3 REQUIRED)
list(APPEND AREA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/include/models/analytics/properties_object.h
  ${CMAKE_CURRENT_LIST_DIR}/src/properties_object.cpp
  ${CMAKE_CURRENT_LIST_DIR}/include/models/analytics/track_event.h
  ${CMAKE_CURRENT_LIST_DIR}/src/track_event.cpp
  ${CMAKE_CURRENT_LIST_DIR}/include/models/analytics/event_storage.h
  ${CMAKE_CURRENT_LIST_DIR}/src/event_storage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/include/models/analytics/event_sender.h
  ${CMAKE_CURRENT_LIST_DIR}/src/event_sender.cpp
  ${CMAKE_CURRENT_LIST_DIR}/include/models/analytics/event_tracker.h
  ${CMAKE_CURRENT_LIST_DIR}/src/event_tracker.cpp)
list(APPEND AREA_INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR}/include)
list(APPEND AREA_PUBLIC_LIBS nlohmann_json::nlohmann_json)
list(APPEND AREA_PRIVATE_LIBS SQLite::SQLite3)
set(ATELIER_COLLECTOR_HOST "" CACHE STRING "Usage-event collector host[:port] (empty: records are kept, nothing is sent)")
set(ATELIER_COLLECTOR_APP_ID "5c1e8a0d7b2f4e6a9c3d1f0b8e7a6d52" CACHE STRING "The collector's application id")
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/src/event_sender.cpp PROPERTIES
  COMPILE_DEFINITIONS "ATELIER_COLLECTOR_HOST=\"${ATELIER_COLLECTOR_HOST}\"")
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/src/track_event.cpp PROPERTIES
  COMPILE_DEFINITIONS "ATELIER_COLLECTOR_APP_ID=\"${ATELIER_COLLECTOR_APP_ID}\"")
