# Stickers on the sphere and in the flat panorama: their orientation.
list(APPEND AREA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/StickerOrientation.cpp)
list(APPEND AREA_INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR}/../..)
