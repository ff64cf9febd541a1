# The per-file object, the stabiliser registry and the library's
# stabilisation back end for the render engine's stabilisers.
list(APPEND AREA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/FileObject.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PhotoData.cpp
  ${CMAKE_CURRENT_LIST_DIR}/StabilizerRegistry.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MediaStabilizerBackend.cpp)
# A photo's JPEG data decoded whole before it is opened.
list(APPEND AREA_PRIVATE_LIBS rir_jpeg_whole)
