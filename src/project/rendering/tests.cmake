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
  LIBS atelier orxoryol_qt_test_main opencv_imgcodecs opencv_imgproc rir_jpeg_whole_testing)
# Its refusal of a series member that does not decode whole carries
# hostile_inputs too.
cor_test_labels(atelier_project_export_tests LABELS atelier_project_preview_export hostile_inputs
  TESTS PhotoMerge.AMemberThatDoesNotDecodeWholeRefusesTheMerge)
# The export frame render on the offscreen renderer (label
# atelier_project_render; GL under X) with a private settings folder.
cor_test(atelier_export_render_tests MODULE atelier_project_render NO_MAIN TIMEOUT 300
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/export_render_test.cpp
  LIBS atelier orxoryol_qt_test_main opencv_core
  ENV XDG_CONFIG_HOME=${CMAKE_CURRENT_BINARY_DIR}/atelier_export_render_config)
# The project exporter's clips, configuration and signals (same label).
cor_test(atelier_project_exporter_tests MODULE atelier_project_preview_export NO_MAIN TIMEOUT 600
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/project_exporter_test.cpp
  LIBS atelier orxoryol_qt_test_main corv_sample_writer opencv_imgcodecs
  ENV XDG_CONFIG_HOME=${CMAKE_CURRENT_BINARY_DIR}/atelier_project_exporter_config TZ=Asia/Tokyo)
if(TARGET atelier_project_exporter_tests)
  target_compile_definitions(atelier_project_exporter_tests PRIVATE
    SYNTHCAM_PROGRAM="$<TARGET_FILE:synthcam_program>" CORV_SAMPLE="$<TARGET_FILE:corv_sample>"
    COR_STITCH="$<TARGET_FILE:cor_stitch>")
  add_dependencies(atelier_project_exporter_tests synthcam_program corv_sample cor_stitch)
endif()
# Its test of a static time-lapse carries user_media too.
cor_test_labels(atelier_project_exporter_tests LABELS atelier_project_preview_export user_media
  TESTS CameraExport.AStaticTimeLapseExportsTheFramesItRecorded)
# Where an export keeps its cut-scene cache (label
# atelier_project_preview_export): cor_footage's
# export started from a folder of its own, on the X display (Xvfb).
cor_test(atelier_export_cache_folder_tests MODULE atelier_project_preview_export NO_MAIN TIMEOUT 300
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
cor_test(atelier_preview_live_tests MODULE atelier_project_preview_live NO_MAIN TIMEOUT 180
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
cor_test(atelier_export_delegate_tests MODULE atelier_project_render NO_MAIN TIMEOUT 600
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
# The Seekline subject tracker (label atelier_seekline_tracker; GL under X):
# its geometry, the frame conversion against ffmpeg, and the offscreen
# pipeline and a tracking run on synthcam frames of a scene with one figure,
# with the vision tests' generated models (fixture ai_vision_models) and
# without model files.
include(${CMAKE_SOURCE_DIR}/deps/ai_vision/testing/models.cmake)
include(${CMAKE_SOURCE_DIR}/deps/ai_vision/testing/testing.cmake)
cor_test(atelier_seekline_tracker_tests MODULE atelier_seekline_tracker NO_MAIN TIMEOUT 300
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/seekline_tracker_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/widgets/player/tests/gl_test_application.cpp
  LIBS atelier atelier_test_main Qt5::Test ai_vision_testing synthcam opencv_imgproc
  ENV BVA_MODELS=${BVA_MODEL_DIR})
bva_models_required(atelier_seekline_tracker_tests)
# Seekline in the live preview (label atelier_project_preview_seekline; GL
# under X): the delegate's start, tracking and stop with the real tracker on
# the Seekline clip.
cor_test(atelier_preview_seekline_tests MODULE atelier_project_preview_seekline NO_MAIN TIMEOUT 300
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/preview_seekline_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/widgets/player/tests/gl_test_application.cpp
  LIBS atelier atelier_test_main Qt5::Test ai_vision_testing synthcam opencv_imgproc opencv_imgcodecs
  ENV BVA_MODELS=${BVA_MODEL_DIR})
bva_models_required(atelier_preview_seekline_tests)
# Its runs on the street clip with the trained detector beside the program
# also run with the tests of the shipped detector (label real_detector).
cor_test_labels(atelier_preview_seekline_tests LABELS atelier_project_preview_seekline real_detector
  TESTS PreviewSeekline.ABoxTheDetectorDoesNotConfirmIsLetGoWhenItsPictureIsGone
    PreviewSeekline.ABoxOnAStillThingUnderWhichNobodyIsDetectedIsLetGoWithinASecond)
# The same flow with the generated models installed under the program's
# model names: this program runs from a folder of its own whose data folder
# gets the vision tests' detector and re-identification networks (fixture
# atelier_preview_seekline_models; the ".onnx" files of the ".mnn" names).
set(_seekline_models_dir "${CMAKE_CURRENT_BINARY_DIR}/seekline_preview_models")
cor_test(atelier_preview_seekline_model_tests MODULE atelier_project_preview_seekline NO_MAIN TIMEOUT 300
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/preview_seekline_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/widgets/player/tests/gl_test_application.cpp
  LIBS atelier atelier_test_main Qt5::Test ai_vision_testing synthcam opencv_imgproc opencv_imgcodecs
  ENV BVA_MODELS=${BVA_MODEL_DIR})
if(TARGET atelier_preview_seekline_model_tests)
  set_target_properties(atelier_preview_seekline_model_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${_seekline_models_dir}")
  target_compile_definitions(atelier_preview_seekline_model_tests PRIVATE SEEKLINE_MODELS=1)
  set(_models "${_seekline_models_dir}/data/farsight_model")
  cor_launched_test(60 NAME atelier_preview_seekline_models
    COMMAND sh -c "mkdir -p '${_models}' && cp '${BVA_MODEL_DIR}/detector.onnx' '${_models}/yolov3_mnasnet05_pcd_32bit.onnx' && cp '${BVA_MODEL_DIR}/reid.onnx' '${_models}/reid_32bit.onnx'")
  set_tests_properties(atelier_preview_seekline_models PROPERTIES FIXTURES_SETUP atelier_preview_seekline_models
    FIXTURES_REQUIRED ai_vision_models LABELS atelier_project_preview_seekline)
  file(WRITE "${CMAKE_CURRENT_BINARY_DIR}/atelier_preview_seekline_model_tests_models.cmake"
    "if(DEFINED atelier_preview_seekline_model_tests_TESTS)\n"
    "  set_tests_properties(\${atelier_preview_seekline_model_tests_TESTS} PROPERTIES FIXTURES_REQUIRED atelier_preview_seekline_models)\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${CMAKE_CURRENT_BINARY_DIR}/atelier_preview_seekline_model_tests_models.cmake")
  target_include_directories(atelier_preview_seekline_model_tests PRIVATE ${BVA_TESTING_DIR})
endif()
foreach(_t atelier_preview_seekline_tests atelier_preview_seekline_model_tests)
  if(TARGET ${_t})
    target_compile_definitions(${_t} PRIVATE SYNTHCAM_PROGRAM="$<TARGET_FILE:synthcam_program>")
    add_dependencies(${_t} synthcam_program)
  endif()
endforeach()
# Auto-framed clips (label atelier_project_farsight; GL under X): the sphere
# descriptor and the export render's sphere per footage, the export of kind
# 9 against ffmpeg's v360 view of the still synthcam camera's panorama, the
# clip previewer (start, its limit, the trim start, screenshots, the drone
# kit's selfie answer), the clip's tile through cor_footage (its build adds
# the dependency), the player canvas, and the export of a clip that
# cor_footage's analysis generated with the analyzers' generated models
# (fixture atelier_farsight_models, for that test only).
cor_test(atelier_farsight_clip_tests MODULE atelier_project_farsight NO_MAIN TIMEOUT 600
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/farsight_clip_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/farsight/tests/farsight_fixtures.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/farsight/tests/task_fixtures.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/widgets/player/tests/gl_test_application.cpp
  LIBS atelier atelier_test_main synthcam Qt5::Test opencv_core opencv_imgproc opencv_imgcodecs
  ENV XDG_CONFIG_HOME=${CMAKE_CURRENT_BINARY_DIR}/atelier_farsight_clip_config)
if(TARGET atelier_farsight_clip_tests)
  target_compile_definitions(atelier_farsight_clip_tests PRIVATE
    FARSIGHT_FIXTURES="${CMAKE_CURRENT_BINARY_DIR}/farsight_clip_fixtures")
  target_include_directories(atelier_farsight_clip_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/farsight/tests)
  if(TEST atelier_farsight_models)
    # The models the fixture puts in the analyzers' program folder.
    target_compile_definitions(atelier_farsight_clip_tests PRIVATE
      FARSIGHT_MODELS="${_farsight_analyzer_dir}/data/farsight_model")
    set(_real "FarsightClip.TheExportFollowsTheSequenceOfARealAnalysis")
    file(WRITE "${CMAKE_CURRENT_BINARY_DIR}/atelier_farsight_clip_tests_models.cmake"
      "if(DEFINED atelier_farsight_clip_tests_TESTS)\n"
      "  list(FIND atelier_farsight_clip_tests_TESTS \"${_real}\" _at)\n"
      "  if(NOT _at EQUAL -1)\n"
      "    set_tests_properties(${_real} PROPERTIES FIXTURES_REQUIRED atelier_farsight_models)\n"
      "  endif()\n"
      "endif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${CMAKE_CURRENT_BINARY_DIR}/atelier_farsight_clip_tests_models.cmake")
  endif()
endif()
