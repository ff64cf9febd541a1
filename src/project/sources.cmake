# The project's shared services: the process-wide stabiliser cache; project items, the footage pieces that a
# project source plays.
list(APPEND AREA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/include/project/stabilizer_cache.h
  ${CMAKE_CURRENT_LIST_DIR}/src/stabilizer_cache.cpp
  ${CMAKE_CURRENT_LIST_DIR}/include/project/render_model_builders.h
  ${CMAKE_CURRENT_LIST_DIR}/src/render_model_builders.cpp
  ${CMAKE_CURRENT_LIST_DIR}/include/project/project_item.h
  ${CMAKE_CURRENT_LIST_DIR}/include/project/project_items.h
  ${CMAKE_CURRENT_LIST_DIR}/src/project_items.cpp)
list(APPEND AREA_INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR}/include)
