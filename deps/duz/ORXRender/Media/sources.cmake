# Texture handles, colour formats and texture frames. The frames carry the
# decoded samples of the media toolbox; the compute layer answers which GPU
# back ends can run.
list(APPEND AREA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/ColorFormat.cpp
  ${CMAKE_CURRENT_LIST_DIR}/STex.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TextureFrame.cpp)
list(APPEND AREA_INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR}/..)
list(APPEND AREA_PUBLIC_LIBS zavavudi hpc)
