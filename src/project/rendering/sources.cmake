# Project rendering: the observer pattern of the project model and the
# visitor through which a speed-ramp track hands its segments to the player
# and the exporter.
list(APPEND AREA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/include/project/rendering/observation.h
  ${CMAKE_CURRENT_LIST_DIR}/src/observation.cpp
  ${CMAKE_CURRENT_LIST_DIR}/include/project/rendering/time_scale_creator.h)
list(APPEND AREA_INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR}/include)
