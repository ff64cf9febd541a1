# The re-identification model: its description, configuration and the
# network that turns image regions into appearance features.
set(_reid ${CMAKE_CURRENT_LIST_DIR})
list(APPEND AREA_SOURCES ${_reid}/src/roi_reid.cpp)
list(APPEND AREA_INCLUDE_DIRS ${_reid}/include)
