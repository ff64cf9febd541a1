# Application utilities: the path resolver with the footage file-name rules,
# and the view, aspect-ratio, dewarp and accessory presets.
list(APPEND AREA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/include/utilities/path_resolver.h
  ${CMAKE_CURRENT_LIST_DIR}/src/path_resolver.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/footage_names.cpp
  ${CMAKE_CURRENT_LIST_DIR}/include/utilities/app_version.h
  ${CMAKE_CURRENT_LIST_DIR}/include/utilities/presets.h
  ${CMAKE_CURRENT_LIST_DIR}/src/presets.cpp)
list(APPEND AREA_INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR}/include)
list(APPEND AREA_PUBLIC_LIBS ORXRender)
