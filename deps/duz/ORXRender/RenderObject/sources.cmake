# The texture render object (the base of the media render objects) and the
# flat plane object.
list(APPEND AREA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/TextureRenderObject.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PlaneRenderObject.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SphericalRenderObject.cpp
  ${CMAKE_CURRENT_LIST_DIR}/EquiRenderObject.cpp)
list(APPEND AREA_INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR}/..)
