# The subject tracker: one chosen subject followed through the frames of a
# flat view.
set(_fcp_track ${CMAKE_CURRENT_LIST_DIR})
list(APPEND AREA_SOURCES ${_fcp_track}/src/base_tracker.cpp)
list(APPEND AREA_INCLUDE_DIRS ${_fcp_track}/include)
