# The components that turn a clip's units into output units (the render
# component of file clips, the image component of photo clips) and the
# interface of the enhancement components.
list(APPEND AREA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/component.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/renderComponent.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/imageComponent.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/ImageEnhancement.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/ImageEnhancementFactory.cpp)
list(APPEND AREA_INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR}/include)
