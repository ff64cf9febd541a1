# Tests of the footage panel (label atelier_footage_panel): real widgets on
# the offscreen platform driven with QTest, units from the footage loader
# over a fixture folder made by our sample writer, the synthetic camera and
# ffmpeg; a failing check saves the visible windows as pictures.
cor_test(atelier_footage_strip_tests MODULE atelier_footage_panel NO_MAIN
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/footage_test_app.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../tests/grab_on_failure.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/clip_strip_test.cpp
  LIBS atelier atelier_test_main Qt5::Test
  ENV QT_QPA_PLATFORM=offscreen)
cor_test(atelier_footage_panel_tests MODULE atelier_footage_panel NO_MAIN
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/footage_test_app.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/footage_fixture.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../tests/grab_on_failure.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/footage_panel_test.cpp
  LIBS atelier atelier_test_main corv_sample_writer synthcam Qt5::Test
  ENV QT_QPA_PLATFORM=offscreen
  TIMEOUT 600)
if(TARGET atelier_footage_panel_tests)
  target_include_directories(atelier_footage_panel_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/tests)
endif()
# The grid's pictures from the thumbnail service, drawn under X (Xvfb).
cor_test(atelier_footage_thumbnail_tests MODULE atelier_footage_panel NO_MAIN
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/footage_gl_test_app.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/footage_fixture.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../tests/grab_on_failure.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/footage_thumbnails_test.cpp
  LIBS atelier atelier_test_main corv_sample_writer synthcam Qt5::Test
  ENV QT_QPA_PLATFORM=xcb
  TIMEOUT 600)
if(TARGET atelier_footage_thumbnail_tests)
  target_include_directories(atelier_footage_thumbnail_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/tests)
endif()
