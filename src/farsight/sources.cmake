# Auto framing: the tracked-subject sequences of a footage file and the
# process-wide registry of its analysis tasks.
list(APPEND AREA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/include/farsight/model/tracks_model_serializer.h
  ${CMAKE_CURRENT_LIST_DIR}/include/farsight/model/frame_analyzer_manager.h
  ${CMAKE_CURRENT_LIST_DIR}/src/model/frame_analyzer_manager.cpp)
list(APPEND AREA_INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR}/include)
