# The project's shared services: the process-wide stabiliser cache.
list(APPEND AREA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/include/project/stabilizer_cache.h
  ${CMAKE_CURRENT_LIST_DIR}/src/stabilizer_cache.cpp)
list(APPEND AREA_INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR}/include)
