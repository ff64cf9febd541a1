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
  # A program without the detector network (the set-up installs one beside
  # the program in the build tree).
  set_target_properties(atelier_footage_panel_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/src/without_models")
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
# The auto-framing entry buttons over real analyses (label
# atelier_farsight_tasks), under X (Xvfb), from the farsight analyzers'
# program folder with its generated models (fixture atelier_farsight_models);
# and a program without models, in the default folder.
cor_test(atelier_farsight_entry_tests MODULE atelier_farsight_tasks NO_MAIN TIMEOUT 900
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/farsight_entry_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/footage_fixture.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/farsight/tests/task_fixtures.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/farsight/tests/farsight_fixtures.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/widgets/player/tests/gl_test_application.cpp
  LIBS atelier atelier_test_main corv_sample_writer synthcam opencv_core opencv_imgproc opencv_imgcodecs Qt5::Test)
if(TARGET atelier_farsight_entry_tests)
  set_target_properties(atelier_farsight_entry_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}/farsight_analyzers")
  target_compile_definitions(atelier_farsight_entry_tests PRIVATE FARSIGHT_FIXTURES="${CMAKE_CURRENT_BINARY_DIR}/farsight_fixtures")
  target_include_directories(atelier_farsight_entry_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/tests
                             ${CMAKE_CURRENT_SOURCE_DIR}/farsight/tests ${CMAKE_CURRENT_SOURCE_DIR}/app/tests)
  file(WRITE "${CMAKE_CURRENT_BINARY_DIR}/atelier_farsight_entry_tests_models.cmake"
    "if(DEFINED atelier_farsight_entry_tests_TESTS)\n"
    "  set_tests_properties(\${atelier_farsight_entry_tests_TESTS} PROPERTIES FIXTURES_REQUIRED atelier_farsight_models)\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${CMAKE_CURRENT_BINARY_DIR}/atelier_farsight_entry_tests_models.cmake")
endif()
cor_test(atelier_farsight_entry_nomodel_tests MODULE atelier_farsight_tasks NO_MAIN
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/farsight_entry_nomodel_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/footage_test_app.cpp
  LIBS atelier atelier_test_main
  ENV QT_QPA_PLATFORM=offscreen)
if(TARGET atelier_farsight_entry_nomodel_tests)
  set_target_properties(atelier_farsight_entry_nomodel_tests PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/src/without_models")
endif()
# Auto framing through the real window (labels atelier_farsight_tasks and
# atelier_user): the clips of an analysis started from the footage list show
# under the player when it ends, their durations readable on grabs; from the
# farsight analyzers' program folder with its generated models (fixture
# atelier_farsight_models), under X (Xvfb).
cor_test(atelier_farsight_clips_window_tests MODULE atelier_farsight_tasks atelier_user NO_MAIN TIMEOUT 900
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/farsight_clips_window_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/farsight/tests/task_fixtures.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/farsight/tests/farsight_fixtures.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/widgets/player/tests/gl_test_application.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/widgets/tests/grab_on_failure.cpp
  LIBS atelier atelier_test_main synthcam opencv_core opencv_imgproc opencv_imgcodecs Qt5::Test)
if(TARGET atelier_farsight_clips_window_tests)
  set_target_properties(atelier_farsight_clips_window_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}/farsight_analyzers")
  target_compile_definitions(atelier_farsight_clips_window_tests PRIVATE FARSIGHT_FIXTURES="${CMAKE_CURRENT_BINARY_DIR}/farsight_fixtures")
  target_include_directories(atelier_farsight_clips_window_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/farsight/tests
                             ${CMAKE_CURRENT_SOURCE_DIR}/widgets/tests)
  file(WRITE "${CMAKE_CURRENT_BINARY_DIR}/atelier_farsight_clips_window_tests_models.cmake"
    "if(DEFINED atelier_farsight_clips_window_tests_TESTS)\n"
    "  set_tests_properties(\${atelier_farsight_clips_window_tests_TESTS} PROPERTIES FIXTURES_REQUIRED atelier_farsight_models)\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${CMAKE_CURRENT_BINARY_DIR}/atelier_farsight_clips_window_tests_models.cmake")
endif()
