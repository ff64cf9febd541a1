# The render models' feature objects: the stabiliser link.
list(APPEND AREA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/StabilizerFeature.cpp)
list(APPEND AREA_INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR}/../..)
