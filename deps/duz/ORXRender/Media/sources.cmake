# Texture handles, colour formats, texture frames and the frame pool. The frames carry the
# decoded samples of the media toolbox; the compute layer answers which GPU
# back ends can run.
list(APPEND AREA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/ColorFormat.cpp
  ${CMAKE_CURRENT_LIST_DIR}/STex.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TextureFrame.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TextureFramePool.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FrameTextureData.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VideoTexture.cpp)
list(APPEND AREA_INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR}/..)
list(APPEND AREA_PUBLIC_LIBS zavavudi hpc)
