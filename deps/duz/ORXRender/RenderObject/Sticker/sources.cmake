# Stickers on the sphere and in the flat panorama: their orientation, the
# sticker render object and its two meshes.
list(APPEND AREA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/StickerOrientation.cpp
  ${CMAKE_CURRENT_LIST_DIR}/StickerRenderObject.cpp)
list(APPEND AREA_INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR}/../..)
