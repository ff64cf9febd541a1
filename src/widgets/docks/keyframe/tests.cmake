# Tests of the key-frame settings dock, its pane and the view-preset strip
# (label atelier_timeline_keyframes): real widgets on the offscreen platform,
# the project saved through a real main window and read back with xmllint;
# the frame step on a synthcam clip.
cor_test(atelier_key_frame_dock_tests MODULE atelier_timeline_keyframes NO_MAIN
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/key_frame_dock_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../../timeline/tests/edited_footage.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../../timeline/tests/offscreen_application.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../../tests/grab_on_failure.cpp
  LIBS atelier atelier_test_main Qt5::Test)
if(TARGET atelier_key_frame_dock_tests)
  target_include_directories(atelier_key_frame_dock_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../../timeline/tests)
  target_compile_definitions(atelier_key_frame_dock_tests PRIVATE
    SYNTHCAM_PROGRAM="$<TARGET_FILE:synthcam_program>")
  add_dependencies(atelier_key_frame_dock_tests synthcam_program)
endif()

# The timeline's play-rate combo box (label atelier_timeline_scene).
cor_test(atelier_play_rate_combo_tests MODULE atelier_timeline_scene NO_MAIN
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/play_rate_combo_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../../tests/grab_on_failure.cpp
  LIBS atelier atelier_test_main Qt5::Test)
