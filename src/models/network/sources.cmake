# The program's one network object (update check and platform facts over
# HTTPS to the service host of the build setting ATELIER_SERVICE_HOST, empty
# by default, or the environment variable of that name) and the export
# progress average.
list(APPEND AREA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/include/models/network_manager.h
  ${CMAKE_CURRENT_LIST_DIR}/src/network_manager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/include/models/progress_manager.h
  ${CMAKE_CURRENT_LIST_DIR}/src/progress_manager.cpp)
list(APPEND AREA_INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR}/include)
set(ATELIER_SERVICE_HOST "" CACHE STRING "Update and data-collection service host[:port] (empty: nothing is sent)")
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/src/network_manager.cpp PROPERTIES
  COMPILE_DEFINITIONS "ATELIER_SERVICE_HOST=\"${ATELIER_SERVICE_HOST}\"")
