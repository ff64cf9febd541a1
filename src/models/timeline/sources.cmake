# Reframing and speed-ramp data: camera transforms, key frames, transitions
# with their easing and smoothing functions, the key-frame track, the
# composite track with the Seekline areas, the speed-ramp tracks and the rate
# policies, and the nodes of the key-frame strip.
list(APPEND AREA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/include/models/timeline/camera_transform.h
  ${CMAKE_CURRENT_LIST_DIR}/include/models/timeline/node.h
  ${CMAKE_CURRENT_LIST_DIR}/include/models/timeline/key_frame.h
  ${CMAKE_CURRENT_LIST_DIR}/src/key_frame.cpp
  ${CMAKE_CURRENT_LIST_DIR}/include/models/timeline/transition.h
  ${CMAKE_CURRENT_LIST_DIR}/src/transition.cpp
  ${CMAKE_CURRENT_LIST_DIR}/include/models/timeline/key_frame_track.h
  ${CMAKE_CURRENT_LIST_DIR}/src/key_frame_track.cpp
  ${CMAKE_CURRENT_LIST_DIR}/include/models/timeline/composite_track.h
  ${CMAKE_CURRENT_LIST_DIR}/src/composite_track.cpp
  ${CMAKE_CURRENT_LIST_DIR}/include/models/timeline/main_window_hooks.h
  ${CMAKE_CURRENT_LIST_DIR}/src/main_window_hooks.cpp
  ${CMAKE_CURRENT_LIST_DIR}/include/models/timeline/play_rate_track.h
  ${CMAKE_CURRENT_LIST_DIR}/src/play_rate_track.cpp
  ${CMAKE_CURRENT_LIST_DIR}/include/models/timeline/video_play_rate.h
  ${CMAKE_CURRENT_LIST_DIR}/src/video_play_rate.cpp
  ${CMAKE_CURRENT_LIST_DIR}/include/models/timeline/key_frame_node.h)
list(APPEND AREA_INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR}/include)
list(APPEND AREA_PUBLIC_LIBS rir_smoothing)
