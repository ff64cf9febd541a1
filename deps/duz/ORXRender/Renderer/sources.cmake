# The scene renderer, the offscreen renderer, the live renderer and its
# capturer.
list(APPEND AREA_SOURCES ${CMAKE_CURRENT_LIST_DIR}/SceneRenderer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OffscreenRender.cpp
  ${CMAKE_CURRENT_LIST_DIR}/HybridRenderCapturer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/HybridRender.cpp)
list(APPEND AREA_INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR}/..)
