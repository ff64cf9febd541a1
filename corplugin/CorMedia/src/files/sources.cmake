# The per-file object.
list(APPEND AREA_SOURCES ${CMAKE_CURRENT_LIST_DIR}/FileObject.cpp ${CMAKE_CURRENT_LIST_DIR}/StabilizerRegistry.cpp)
