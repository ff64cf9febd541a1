# Auto framing: the tracked-subject sequences of a footage file and their
# side files, the orientation controller over them, the process-wide
# registry of analysis tasks, the analysis renderers and the frame parser
# with its analyzer interface.
list(APPEND AREA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/include/farsight/model/tracks_model_serializer.h
  ${CMAKE_CURRENT_LIST_DIR}/include/farsight/model/quat_tracker_controller.h
  ${CMAKE_CURRENT_LIST_DIR}/include/farsight/model/frame_analyzer_manager.h
  ${CMAKE_CURRENT_LIST_DIR}/include/farsight/rendering/render_base.h
  ${CMAKE_CURRENT_LIST_DIR}/include/farsight/rendering/farsight_render_delegate.h
  ${CMAKE_CURRENT_LIST_DIR}/include/farsight/tracker/abstract_analyzer.h
  ${CMAKE_CURRENT_LIST_DIR}/include/farsight/tracker/frame_parser.h
  ${CMAKE_CURRENT_LIST_DIR}/include/farsight/tracker/hero_follow_analyzer.h
  ${CMAKE_CURRENT_LIST_DIR}/include/farsight/tracker/lead_direction_analyzer.h
  ${CMAKE_CURRENT_LIST_DIR}/include/farsight/tracker/multi_target_analyzer.h
  ${CMAKE_CURRENT_LIST_DIR}/include/farsight/tracker/saliency_target_analyzer.h
  ${CMAKE_CURRENT_LIST_DIR}/src/model/tracks_model_serializer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/model/tracks_model_json.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/model/quat_tracker_controller.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/model/frame_analyzer_manager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/rendering/render_base.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/rendering/farsight_render_delegate.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/tracker/abstract_analyzer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/tracker/frame_parser.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/tracker/analyzer_frames.h
  ${CMAKE_CURRENT_LIST_DIR}/src/tracker/analyzer_frames.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/tracker/hero_follow_analyzer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/tracker/lead_direction_analyzer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/tracker/multi_target_analyzer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/tracker/saliency_target_analyzer.cpp)
list(APPEND AREA_INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR}/include)
list(APPEND AREA_PUBLIC_LIBS nlohmann_json::nlohmann_json rir_smoothing ai_vision)
