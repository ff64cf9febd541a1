# Scene graph, cameras, render objects, interaction dispatcher, render-pass
# pool (header only), mesh builder and vertex writer, plane/frustum and fling
# scroller (glm is header-only).
list(APPEND ORXORYOL_AREA_SOURCES
  src/Engine/Base/Object3D.cpp
  src/Engine/Base/Camera.cpp
  src/Engine/Render/RenderObject.cpp
  include/Engine/Render/RenderPassPool.h
  src/Engine/Control/InteractionDispatcher.cpp
  src/Engine/Control/FlingScroller.cpp
  src/Assets/Gfx/VertexWriter.cpp
  src/Assets/Gfx/MeshBuilder.cpp)
