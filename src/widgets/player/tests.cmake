# Tests of the player area (label atelier_player_view): real widgets and GL
# under an X display (Xvfb with Mesa), on synthcam camera files and a
# corv_sample photo; without a display the GL cases skip.
cor_test(atelier_player_canvas_tests MODULE atelier_player_view NO_MAIN TIMEOUT 300
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/gl_test_application.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/player_fixture.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/player_canvas_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/player_widget_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/widgets/tests/grab_on_failure.cpp
  LIBS atelier atelier_test_main Qt5::Test opencv_imgproc opencv_imgcodecs hostile_camera_photos
  ENV XDG_CONFIG_HOME=${CMAKE_CURRENT_BINARY_DIR}/atelier_player_canvas_config)
if(TARGET atelier_player_canvas_tests)
  target_compile_definitions(atelier_player_canvas_tests PRIVATE
    SYNTHCAM_PROGRAM="$<TARGET_FILE:synthcam_program>" CORV_SAMPLE="$<TARGET_FILE:corv_sample>"
    PLAYER_ARTEFACT_DIR="${CMAKE_CURRENT_BINARY_DIR}")
  add_dependencies(atelier_player_canvas_tests synthcam_program corv_sample)
endif()
cor_test_labels(atelier_player_canvas_tests LABELS atelier_player_view user_media
  TESTS PlayerCanvasTest.APhoneClipWithADisplayRotationIsShownTurned)
# The canvas's part of Seekline (the box, the start codes and the toast of a
# start that failed) also runs with the preview's Seekline tests (label
# atelier_project_preview_seekline); the toast of a tracker that gave up
# also with the tests of the shipped detector (label real_detector).
if(TARGET atelier_player_canvas_tests)
  file(WRITE "${CMAKE_CURRENT_BINARY_DIR}/atelier_player_canvas_tests_seekline.cmake"
    "set(_seekline PlayerCanvasTest.SeeklineBoxStartsTrackingWithItsCentreAndSize)\n"
    "list(FIND atelier_player_canvas_tests_TESTS \"\${_seekline}\" _at)\n"
    "if(NOT _at EQUAL -1)\n"
    "  set_tests_properties(\${_seekline} PROPERTIES LABELS \"atelier_player_view;atelier_project_preview_seekline\")\n"
    "endif()\n"
    "set(_gaveup PlayerCanvasTest.ASeeklineGiveUpIsShownWithItsTimeAndWhatWasKept)\n"
    "list(FIND atelier_player_canvas_tests_TESTS \"\${_gaveup}\" _at)\n"
    "if(NOT _at EQUAL -1)\n"
    "  set_tests_properties(\${_gaveup} PROPERTIES LABELS \"atelier_player_view;atelier_project_preview_seekline;real_detector\")\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${CMAKE_CURRENT_BINARY_DIR}/atelier_player_canvas_tests_seekline.cmake")
endif()
