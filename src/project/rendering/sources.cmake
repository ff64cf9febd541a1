# Project rendering: the observer pattern of the project model, the visitor
# through which a speed-ramp track hands its segments on, and its three
# creators (the player's time scale, the exporter's speed segments, a fresh
# speed-ramp track), and the wide-angle view-parameter table (data/).
list(APPEND AREA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/include/project/rendering/observation.h
  ${CMAKE_CURRENT_LIST_DIR}/src/observation.cpp
  ${CMAKE_CURRENT_LIST_DIR}/include/project/rendering/time_scale_creator.h
  ${CMAKE_CURRENT_LIST_DIR}/include/project/rendering/time_scale_creators.h
  ${CMAKE_CURRENT_LIST_DIR}/src/time_scale_creators.cpp
  ${CMAKE_CURRENT_LIST_DIR}/include/project/rendering/view_param.h
  ${CMAKE_CURRENT_LIST_DIR}/src/view_param.cpp)
list(APPEND AREA_INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR}/include)
list(APPEND AREA_PUBLIC_LIBS exporter zavavudi)
# The project source (the items a player canvas or an export job plays) and
# the render delegates' base.
list(APPEND AREA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/include/project/rendering/project_source.h
  ${CMAKE_CURRENT_LIST_DIR}/src/project_source.cpp
  ${CMAKE_CURRENT_LIST_DIR}/include/project/rendering/render_delegate_base.h
  ${CMAKE_CURRENT_LIST_DIR}/src/render_delegate_base.cpp)
# The preview's drag animation and render command queue.
list(APPEND AREA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/include/project/rendering/drag_animation.h
  ${CMAKE_CURRENT_LIST_DIR}/src/drag_animation.cpp
  ${CMAKE_CURRENT_LIST_DIR}/include/project/rendering/render_command_queue.h
  ${CMAKE_CURRENT_LIST_DIR}/src/render_command_queue.cpp)
# Photo groups merged into a video: the photo render and the merger.
list(APPEND AREA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/include/project/rendering/photo_sequence_render.h
  ${CMAKE_CURRENT_LIST_DIR}/src/photo_sequence_render.cpp
  ${CMAKE_CURRENT_LIST_DIR}/include/project/rendering/photo_sequence_merger.h
  ${CMAKE_CURRENT_LIST_DIR}/src/photo_sequence_merger.cpp)
# The export frame render and the exporter's default frame mapper.
list(APPEND AREA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/include/project/rendering/export_render_base.h
  ${CMAKE_CURRENT_LIST_DIR}/src/export_render_base.cpp
  ${CMAKE_CURRENT_LIST_DIR}/include/project/rendering/default_frame_mapper.h
  ${CMAKE_CURRENT_LIST_DIR}/src/default_frame_mapper.cpp)
# The project exporter: clips, configuration callbacks, outcomes.
list(APPEND AREA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/include/project/rendering/project_exporter.h
  ${CMAKE_CURRENT_LIST_DIR}/src/project_exporter.cpp)
# The project export render and its render delegate, and the model set-up
# the export renders share.
list(APPEND AREA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/include/project/rendering/export_model_setup.h
  ${CMAKE_CURRENT_LIST_DIR}/src/export_model_setup.cpp
  ${CMAKE_CURRENT_LIST_DIR}/include/project/rendering/exporter_render_delegate.h
  ${CMAKE_CURRENT_LIST_DIR}/src/exporter_render_delegate.cpp
  ${CMAKE_CURRENT_LIST_DIR}/include/project/rendering/project_export_render.h
  ${CMAKE_CURRENT_LIST_DIR}/src/project_export_render.cpp)
# The live preview: the previewer base and the project previewer.
list(APPEND AREA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/include/project/rendering/previewer_base.h
  ${CMAKE_CURRENT_LIST_DIR}/src/previewer_base.cpp)
# The preview's saved pictures.
list(APPEND AREA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/include/project/rendering/preview_screenshot.h
  ${CMAKE_CURRENT_LIST_DIR}/src/preview_screenshot.cpp)
# The project previewer and its render delegate: the render thread's loop,
# the command queue and the camera; the root model's build; the screenshots;
# Seekline's start, frames and stop (the private header holds what they share).
list(APPEND AREA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/include/project/rendering/project_render_delegate.h
  ${CMAKE_CURRENT_LIST_DIR}/src/project_render_delegate_parts.h
  ${CMAKE_CURRENT_LIST_DIR}/src/project_render_delegate.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/project_render_model_build.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/project_render_screenshots.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/project_render_seekline.cpp
  ${CMAKE_CURRENT_LIST_DIR}/include/project/rendering/project_previewer.h
  ${CMAKE_CURRENT_LIST_DIR}/src/project_previewer.cpp)
# The Seekline subject tracker: the preview's view rendered offscreen at the
# tracker's size and followed by the subject-tracker facade.
list(APPEND AREA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/include/project/rendering/seekline_tracker.h
  ${CMAKE_CURRENT_LIST_DIR}/src/seekline_tracker.cpp)
list(APPEND AREA_PUBLIC_LIBS fcp)
# Auto-framed clips: the sphere model they are drawn on, their export render
# and their previewer.
list(APPEND AREA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/include/project/rendering/farsight_sphere.h
  ${CMAKE_CURRENT_LIST_DIR}/src/farsight_sphere.cpp
  ${CMAKE_CURRENT_LIST_DIR}/include/project/rendering/farsight_export_render.h
  ${CMAKE_CURRENT_LIST_DIR}/src/farsight_export_render.cpp
  ${CMAKE_CURRENT_LIST_DIR}/include/project/rendering/farsight_clip_previewer.h
  ${CMAKE_CURRENT_LIST_DIR}/src/farsight_clip_previewer.cpp)
