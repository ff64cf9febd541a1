# Application models: the workspace settings store, the project-file part
# interface and its attribute readers.
list(APPEND AREA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/include/models/workspace_settings.h
  ${CMAKE_CURRENT_LIST_DIR}/src/workspace_settings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/include/models/serializable.h
  ${CMAKE_CURRENT_LIST_DIR}/include/models/xml_attributes.h
  ${CMAKE_CURRENT_LIST_DIR}/src/xml_attributes.cpp)
list(APPEND AREA_INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR}/include)
