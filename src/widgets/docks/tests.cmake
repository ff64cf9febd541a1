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
