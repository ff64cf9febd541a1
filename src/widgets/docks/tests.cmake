# Tests of the setting docks (label atelier_player_docks): real widgets on
# the offscreen platform driven with QTest, on camera files made by synthcam
# and corv_sample and photos whose Exif the exiv2 program writes.
cor_test(atelier_setting_docks_tests MODULE atelier_player_docks NO_MAIN
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/../tests/grab_on_failure.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/dock_fixtures.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/docks_app_offscreen.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/dewarp_type_dock_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/file_info_dock_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/setting_docks_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/logo_dock_test.cpp
  LIBS atelier atelier_test_main Qt5::Test)
if(TARGET atelier_setting_docks_tests)
  target_compile_definitions(atelier_setting_docks_tests PRIVATE CORV_SAMPLE="$<TARGET_FILE:corv_sample>")
  add_dependencies(atelier_setting_docks_tests corv_sample)
endif()
# The control panel (same label): offscreen for the strip, tabs and usage
# events; the live-preview case needs an X display (Xvfb with Mesa) and
# skips without one (the player tests' application object and fixtures).
cor_test(atelier_control_panel_tests MODULE atelier_player_docks NO_MAIN TIMEOUT 300
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/../tests/grab_on_failure.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/dock_fixtures.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../player/tests/gl_test_application.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../player/tests/player_fixture.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/stitching_control_panel_test.cpp
  LIBS atelier atelier_test_main Qt5::Test opencv_imgproc opencv_imgcodecs)
if(TARGET atelier_control_panel_tests)
  target_compile_definitions(atelier_control_panel_tests PRIVATE CORV_SAMPLE="$<TARGET_FILE:corv_sample>"
    SYNTHCAM_PROGRAM="$<TARGET_FILE:synthcam_program>")
  add_dependencies(atelier_control_panel_tests corv_sample synthcam_program)
endif()
