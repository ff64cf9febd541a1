# The render models' feature objects: the stabiliser link, the logo and the
# stickers.
list(APPEND AREA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/StabilizerFeature.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LogoFeature.cpp
  ${CMAKE_CURRENT_LIST_DIR}/StickerFeature.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ModelFeatures.cpp)
list(APPEND AREA_INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR}/../..)
