# The footage panel: the library's thumbnail grid and tree list, the
# empty-library placeholder, the footage context menu, the clip strip under
# the player, and the auto-framing entry buttons of the footage.
list(APPEND AREA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/include/widgets/footage/thumbnail_images.h
  ${CMAKE_CURRENT_LIST_DIR}/src/thumbnail_images.cpp
  ${CMAKE_CURRENT_LIST_DIR}/include/widgets/footage/clip_thumbnail_container.h
  ${CMAKE_CURRENT_LIST_DIR}/src/clip_thumbnail_container.cpp)
list(APPEND AREA_INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR}/include)
