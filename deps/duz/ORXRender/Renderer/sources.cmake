# The scene renderer, the offscreen renderer and the render capturer.
list(APPEND AREA_SOURCES ${CMAKE_CURRENT_LIST_DIR}/SceneRenderer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OffscreenRender.cpp
  ${CMAKE_CURRENT_LIST_DIR}/HybridRenderCapturer.cpp)
list(APPEND AREA_INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR}/..)
