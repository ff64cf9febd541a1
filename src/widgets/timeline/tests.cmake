# Tests of key-frame editing (label atelier_timeline_keyframes): the ruler
# and the cursor's snapping, the key-frame strip's model under Qt's model
# checker with its selection, add, paste, delete, drag and drop (project files
# read back with xmllint), on the offscreen platform.
cor_test(atelier_timeline_keyframes_tests MODULE atelier_timeline_keyframes NO_MAIN
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/edited_footage.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/ruler_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/key_frame_selection_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/key_frame_model_test.cpp
  LIBS atelier atelier_test_main Qt5::Test)

# Tests of the timeline scene's models (label atelier_timeline_scene): the
# tracks model on a synthcam clip with its trims saved at once, the thumbnail
# image provider over the project's thumbnail folder, the play-head's pixels,
# the speed-ramp strip's list model and edit session, the Seekline areas'
# list model.
cor_test(atelier_timeline_scene_tests MODULE atelier_timeline_scene NO_MAIN
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/edited_footage.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/tracks_model_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/thumbnail_provider_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/play_rate_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/seekline_area_model_test.cpp
  LIBS atelier atelier_test_main Qt5::Test)
if(TARGET atelier_timeline_scene_tests)
  target_compile_definitions(atelier_timeline_scene_tests PRIVATE
    SYNTHCAM_PROGRAM="$<TARGET_FILE:synthcam_program>")
  add_dependencies(atelier_timeline_scene_tests synthcam_program)
endif()
