# Tests of the observer pattern and the time-scale creators (label
# atelier_footage_records; the observers also under atelier_timeline_data,
# beside the speed-ramp track that notifies through them).
cor_test(atelier_observation_tests MODULE atelier_footage_records atelier_timeline_data NO_MAIN
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/observation_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/time_scale_creators_test.cpp
  LIBS atelier atelier_test_main)
# The project source and the render delegate base (label
# atelier_project_preview_sources), on a synthcam camera video and an ffmpeg
# JPEG.
cor_test(atelier_project_source_tests MODULE atelier_project_preview_sources NO_MAIN
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/project_source_test.cpp
  LIBS atelier atelier_test_main)
if(TARGET atelier_project_source_tests)
  target_compile_definitions(atelier_project_source_tests PRIVATE
    SYNTHCAM_PROGRAM="$<TARGET_FILE:synthcam_program>")
  add_dependencies(atelier_project_source_tests synthcam_program)
endif()
# The export and preview rendering pieces (label atelier_project_render): the
# drag animation and the render command queue.
cor_test(atelier_project_render_tests MODULE atelier_project_render NO_MAIN
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/render_queue_animation_test.cpp
  LIBS atelier atelier_test_main)
# Project export (label atelier_project_preview_export; offscreen GL under X):
# photo groups merged into a video, read back by ffprobe and ffmpeg.
cor_test(atelier_project_export_tests MODULE atelier_project_preview_export NO_MAIN TIMEOUT 300
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/photo_merge_test.cpp
  LIBS atelier orxoryol_qt_test_main opencv_imgcodecs opencv_imgproc)
# The export frame render on the offscreen renderer (label
# atelier_project_render; GL under X) with a private settings folder.
cor_test(atelier_export_render_tests MODULE atelier_project_render NO_MAIN TIMEOUT 300
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/export_render_test.cpp
  LIBS atelier orxoryol_qt_test_main opencv_core
  ENV XDG_CONFIG_HOME=${CMAKE_CURRENT_BINARY_DIR}/atelier_export_render_config)
# The project exporter's clips, configuration and signals (same label).
cor_test(atelier_project_exporter_tests MODULE atelier_project_preview_export NO_MAIN TIMEOUT 600
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/project_exporter_test.cpp
  LIBS atelier orxoryol_qt_test_main opencv_imgcodecs
  ENV XDG_CONFIG_HOME=${CMAKE_CURRENT_BINARY_DIR}/atelier_project_exporter_config TZ=Asia/Tokyo)
if(TARGET atelier_project_exporter_tests)
  target_compile_definitions(atelier_project_exporter_tests PRIVATE
    SYNTHCAM_PROGRAM="$<TARGET_FILE:synthcam_program>" CORV_SAMPLE="$<TARGET_FILE:corv_sample>"
    COR_STITCH="$<TARGET_FILE:cor_stitch>")
  add_dependencies(atelier_project_exporter_tests synthcam_program corv_sample cor_stitch)
endif()
# Where an export keeps its cut-scene cache (labels
# atelier_project_preview_export and the review repairs'): cor_footage's
# export started from a folder of its own, on the X display (Xvfb).
cor_test(atelier_export_cache_folder_tests MODULE atelier_project_preview_export repairs_w34 NO_MAIN TIMEOUT 300
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/export_cache_folder_test.cpp
  LIBS atelier atelier_test_main)
if(TARGET atelier_export_cache_folder_tests)
  target_compile_definitions(atelier_export_cache_folder_tests PRIVATE SYNTHCAM_PROGRAM="$<TARGET_FILE:synthcam_program>")
  add_dependencies(atelier_export_cache_folder_tests synthcam_program)
endif()
# The live preview (label atelier_project_preview_live): the previewer base's
# tracks and options on a synthcam camera video and an ffmpeg JPEG.
cor_test(atelier_previewer_base_tests MODULE atelier_project_preview_live NO_MAIN
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/previewer_base_test.cpp
  LIBS atelier atelier_test_main corv_sample_writer)
if(TARGET atelier_previewer_base_tests)
  target_compile_definitions(atelier_previewer_base_tests PRIVATE
    SYNTHCAM_PROGRAM="$<TARGET_FILE:synthcam_program>")
  add_dependencies(atelier_previewer_base_tests synthcam_program)
endif()
cor_test(atelier_preview_screenshot_tests MODULE atelier_project_preview_live NO_MAIN
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/preview_screenshot_test.cpp
  LIBS atelier atelier_test_main corv_sample_writer)
# The delegate and the project previewer on GL (an X display; they skip
# without one).
cor_test(atelier_preview_live_tests MODULE atelier_project_preview_live repairs_w34 NO_MAIN TIMEOUT 180
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/preview_live_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/widgets/player/tests/gl_test_application.cpp
  LIBS atelier atelier_test_main Qt5::Test opencv_imgproc opencv_imgcodecs)
if(TARGET atelier_preview_live_tests)
  target_compile_definitions(atelier_preview_live_tests PRIVATE
    SYNTHCAM_PROGRAM="$<TARGET_FILE:synthcam_program>"
    MAKE_LINEAR_DNG="${CMAKE_CURRENT_SOURCE_DIR}/meta_data/tests/fixtures/make_linear_dng.py")
  add_dependencies(atelier_preview_live_tests synthcam_program)
endif()
# The export render delegate on camera files (label atelier_project_render;
# GL under X): the single-lens and stereo models, and synthcam exports read
# back with ffmpeg (stabilisation, reframing against v360, the watermark).
cor_test(atelier_export_delegate_tests MODULE atelier_project_render repairs_w34 NO_MAIN TIMEOUT 600
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/export_delegate_test.cpp
  LIBS atelier orxoryol_qt_test_main opencv_imgcodecs opencv_imgproc
  ENV XDG_CONFIG_HOME=${CMAKE_CURRENT_BINARY_DIR}/atelier_export_delegate_config)
if(TARGET atelier_export_delegate_tests)
  target_compile_definitions(atelier_export_delegate_tests PRIVATE
    SYNTHCAM_PROGRAM="$<TARGET_FILE:synthcam_program>" CORV_SAMPLE="$<TARGET_FILE:corv_sample>")
  add_dependencies(atelier_export_delegate_tests synthcam_program corv_sample)
endif()
# The photo render's camera photos (stereo, panorama with the logo) come
# from corv_sample and synthcam.
if(TARGET atelier_project_export_tests)
  target_compile_definitions(atelier_project_export_tests PRIVATE
    SYNTHCAM_PROGRAM="$<TARGET_FILE:synthcam_program>" CORV_SAMPLE="$<TARGET_FILE:corv_sample>")
  add_dependencies(atelier_project_export_tests synthcam_program corv_sample)
endif()
# The live delegate's single-lens and stereo footage comes from corv_sample.
if(TARGET atelier_preview_live_tests)
  target_link_libraries(atelier_preview_live_tests PRIVATE corv_sample_writer)
endif()
