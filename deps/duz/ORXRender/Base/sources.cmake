# Camera descriptors.
list(APPEND AREA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/CorvanaCamera.cpp)
list(APPEND AREA_INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR}/..)
# Media textures and their groups.
list(APPEND AREA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/MediaTexture.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MediaTextureGroup.cpp)
