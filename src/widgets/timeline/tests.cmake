# Tests of key-frame editing (label atelier_timeline_keyframes): the ruler
# and the cursor's snapping, the key-frame strip's model under Qt's model
# checker with its selection, add, paste, delete, drag and drop (project files
# read back with xmllint), on the offscreen platform.
cor_test(atelier_timeline_keyframes_tests MODULE atelier_timeline_keyframes NO_MAIN
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/edited_footage.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/offscreen_application.cpp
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
    ${CMAKE_CURRENT_LIST_DIR}/tests/offscreen_application.cpp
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

# Tests of the QML timeline in its host widget (label atelier_timeline_scene):
# the scene loaded from the resources without a QML warning, tracks, trims,
# play-head and loop, mouse gestures on the widget through QTest, the wheel,
# the scene-graph backend the renderer chooses and the marks it draws;
# under the X display (Xvfb) when DISPLAY is set. The grab of the timeline is
# kept as timeline_scene.png beside the test's output.
# The gestures need the display's focus and pointer to themselves: each test
# has an X server of its own under CTest. The mouse-drawn ones still run alone:
# beside other tests on a loaded machine a drawn speed ramp has ended short.
cor_test(atelier_timeline_scene_view_tests MODULE atelier_timeline_scene NO_MAIN OWN_DISPLAY TIMEOUT 300
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/edited_footage.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/display_application.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/timeline_scene_test.cpp
  LIBS atelier atelier_test_main Qt5::Test
  SERIAL TimelineSceneTest.TrimHandlesDragIntoTheProject TimelineSceneTest.SpeedRampDrawnAndEditedWithTheMouse
         TimelineSceneTest.SpeedRampStopsAtItsNeighbour TimelineSceneTest.KeyFramesDragWithinTheClip)
if(TARGET atelier_timeline_scene_view_tests)
  target_compile_definitions(atelier_timeline_scene_view_tests PRIVATE
    SYNTHCAM_PROGRAM="$<TARGET_FILE:synthcam_program>" TIMELINE_ARTEFACT_DIR="${CMAKE_CURRENT_BINARY_DIR}")
  add_dependencies(atelier_timeline_scene_view_tests synthcam_program)
endif()

# The speed-ramp buttons outlive the edit sessions the timeline frees at each
# file switch (labels atelier_timeline_scene, thread_lifetimes).
cor_test(atelier_timeline_play_rate_lifetime_tests MODULE atelier_timeline_scene thread_lifetimes NO_MAIN
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/offscreen_application.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/play_rate_controls_lifetime_test.cpp
  LIBS atelier atelier_test_main Qt5::Test)

# The play-head's loop over a reversed or empty trim (labels
# atelier_timeline_scene, damaged_inputs).
cor_test(atelier_timeline_trim_loop_tests MODULE atelier_timeline_scene damaged_inputs NO_MAIN
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/edited_footage.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/offscreen_application.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/trim_loop_test.cpp
  LIBS atelier atelier_test_main Qt5::Test)
