# Render model type and the render model base.
list(APPEND AREA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/RenderModelType.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RenderModel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CameraPose.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SubModelViewport.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CompositeRenderModel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SphereRenderModel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PlaneRenderModels.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ShaderCacher.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RenderModelFactory.cpp)
list(APPEND AREA_INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR}/..)
list(APPEND AREA_PUBLIC_LIBS glm::glm)
