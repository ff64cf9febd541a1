# The library's fisheye objects (closed forms, its GLSL program table, the
# stitch and sphere objects, the object table that render-model types carry)
# and the rendering context's decisions.
list(APPEND AREA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/FisheyeMath.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FisheyePrograms.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LensObjects.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FisheyeStitchObjects.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FisheyeSphereObjects.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DynamicStitchObjects.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DynamicSphereObjects.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ObjectTable.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RenderChoices.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RenderContext.cpp)
list(APPEND AREA_INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR})
list(APPEND AREA_PUBLIC_LIBS ORXRender)
