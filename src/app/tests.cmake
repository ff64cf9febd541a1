# Tests of the start-up services (label atelier_shell_startup): the
# application object with real widgets on the offscreen platform (the test
# program's application object is an AtelierApplication), and the OpenGL
# check on the X display (Xvfb) with Mesa (skipped without DISPLAY).
cor_test(atelier_application_tests MODULE atelier_shell_startup NO_MAIN OWN_DISPLAY
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/atelier_application_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/widgets/tests/grab_on_failure.cpp
  LIBS atelier atelier_test_main Qt5::Test)
cor_test(atelier_gl_check_tests MODULE atelier_shell_startup NO_MAIN OWN_DISPLAY
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/gl_test_widget_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/widgets/tests/grab_on_failure.cpp
  LIBS atelier atelier_test_main Qt5::Test)
# The program's start-up lines in the day's log (label atelier_shell_startup): the program itself on the X display (Xvfb).
cor_test(atelier_startup_log_tests MODULE atelier_shell_startup NO_MAIN OWN_DISPLAY TIMEOUT 180
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/startup_log_test.cpp
  LIBS atelier atelier_test_main Qt5::Test)
if(TARGET atelier_startup_log_tests AND EXISTS "${CMAKE_CURRENT_LIST_DIR}/main.cpp")
  target_compile_definitions(atelier_startup_log_tests PRIVATE CORVANA_ATELIER_PROGRAM="$<TARGET_FILE:CorvanaAtelier>")
  add_dependencies(atelier_startup_log_tests CorvanaAtelier)
endif()
# The main window's project-change commit and toasts (label
# atelier_player_view, beside the player that commits through it).
cor_test(atelier_main_window_commit_tests MODULE atelier_player_view NO_MAIN OWN_DISPLAY
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/corvana_atelier_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/widgets/tests/grab_on_failure.cpp
  LIBS atelier atelier_test_main Qt5::Test)
# The main window's life and the program entry's pieces (label
# atelier_shell_window), real widgets on the X display (offscreen without
# one).
cor_test(atelier_main_window_tests MODULE atelier_shell_window NO_MAIN OWN_DISPLAY
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/main_window_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/widgets/player/tests/gl_test_application.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/widgets/tests/grab_on_failure.cpp
  LIBS atelier atelier_test_main Qt5::Test)
if(TARGET atelier_main_window_tests AND EXISTS "${CMAKE_CURRENT_LIST_DIR}/main.cpp")
  target_compile_definitions(atelier_main_window_tests PRIVATE CORVANA_ATELIER_PROGRAM="$<TARGET_FILE:CorvanaAtelier>")
  add_dependencies(atelier_main_window_tests CorvanaAtelier)
endif()
# The window's action states, keys and language menu, on camera files of
# our sample writer (same program, same label).
if(TARGET atelier_main_window_tests)
  target_sources(atelier_main_window_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/tests/main_window_states_test.cpp)
  target_link_libraries(atelier_main_window_tests PRIVATE corv_sample_writer)
endif()
# The window's small dialogs (labels atelier_analytics_dialogs and
# atelier_shell_window): the preferences window and the Settings entry, the
# plug-in advertisement, the feature introductions; real widgets on the X
# display (offscreen without one), the settings read back from the private
# HOME's files.
cor_test(atelier_small_dialogs_tests MODULE atelier_analytics_dialogs atelier_shell_window NO_MAIN OWN_DISPLAY TIMEOUT 300
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/main_window_dialogs_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/widgets/tests/preference_dialog_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/widgets/tests/dialog_test_support.h
    ${CMAKE_CURRENT_SOURCE_DIR}/widgets/tests/dialog_test_support.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/widgets/player/tests/gl_test_application.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/widgets/tests/grab_on_failure.cpp
  LIBS atelier atelier_test_main synthcam Qt5::Test)
if(TARGET atelier_small_dialogs_tests)
  target_include_directories(atelier_small_dialogs_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/widgets/tests)
endif()
# The window's footage import (label atelier_shell_window): drops on the
# real window under X (Xvfb), the progress dialog's Cancel, and the program
# importing the camera file it is started with; fixtures from the synthetic
# camera and our sample writer.
cor_test(atelier_main_window_import_tests MODULE atelier_shell_window NO_MAIN OWN_DISPLAY
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/main_window_import_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/widgets/player/tests/gl_test_application.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/widgets/tests/grab_on_failure.cpp
  LIBS atelier atelier_test_main corv_sample_writer synthcam Qt5::Test
  TIMEOUT 600)
if(TARGET atelier_main_window_import_tests AND EXISTS "${CMAKE_CURRENT_LIST_DIR}/main.cpp")
  target_compile_definitions(atelier_main_window_import_tests PRIVATE
                             CORVANA_ATELIER_PROGRAM="$<TARGET_FILE:CorvanaAtelier>")
  add_dependencies(atelier_main_window_import_tests CorvanaAtelier)
endif()
# The window's update check and platform facts against the loopback HTTPS
# service of the network tests (label atelier_shell_network).
cor_test(atelier_main_window_network_tests MODULE atelier_shell_network NO_MAIN OWN_DISPLAY
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/main_window_network_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/widgets/player/tests/gl_test_application.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/widgets/tests/grab_on_failure.cpp
  LIBS atelier atelier_test_main atelier_https_test_server Qt5::Test)
if(TARGET atelier_main_window_network_tests)
  target_include_directories(atelier_main_window_network_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/models/network/tests)
endif()
# The main window's key-frame, trim, snapshot and Seekline commands (label
# atelier_shell_commands): the real window and panels with a synthcam video
# previewed, on the X display (Xvfb; the cases skip without one). Project
# files are read back with xmllint, usage events with sqlite3.
cor_test(atelier_main_window_edit_commands_tests MODULE atelier_shell_commands NO_MAIN OWN_DISPLAY TIMEOUT 300
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/main_window_edit_commands_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/widgets/player/tests/gl_test_application.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/widgets/player/tests/player_fixture.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/widgets/tests/grab_on_failure.cpp
  LIBS atelier atelier_test_main Qt5::Test opencv_imgproc opencv_imgcodecs)
if(TARGET atelier_main_window_edit_commands_tests)
  target_compile_definitions(atelier_main_window_edit_commands_tests PRIVATE
    SYNTHCAM_PROGRAM="$<TARGET_FILE:synthcam_program>" CORV_SAMPLE="$<TARGET_FILE:corv_sample>")
  add_dependencies(atelier_main_window_edit_commands_tests synthcam_program corv_sample)
endif()
# The window's reactions to signals and events (labels atelier_shell_window
# and thread_lifetimes): a language change's repaint, the key-frame selection told
# to the render delegate, the task list's closing; real window under Xvfb,
# a synthcam video previewed.
cor_test(atelier_main_window_signals_tests MODULE atelier_shell_window thread_lifetimes NO_MAIN OWN_DISPLAY TIMEOUT 300
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/main_window_signals_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/widgets/player/tests/gl_test_application.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/widgets/player/tests/player_fixture.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/widgets/tests/grab_on_failure.cpp
  LIBS atelier atelier_test_main Qt5::Test opencv_imgproc opencv_imgcodecs)
if(TARGET atelier_main_window_signals_tests)
  target_compile_definitions(atelier_main_window_signals_tests PRIVATE
    SYNTHCAM_PROGRAM="$<TARGET_FILE:synthcam_program>" CORV_SAMPLE="$<TARGET_FILE:corv_sample>")
  add_dependencies(atelier_main_window_signals_tests synthcam_program corv_sample)
endif()
# The window's file, export, language, help and view commands (label
# atelier_shell_commands): the real window with its panels on the X display
# (Xvfb), the dialogs and boxes answered by the test.
cor_test(atelier_main_window_commands_tests MODULE atelier_shell_commands NO_MAIN OWN_DISPLAY TIMEOUT 300
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/main_window_commands_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/widgets/tests/dialog_test_support.h
    ${CMAKE_CURRENT_SOURCE_DIR}/widgets/tests/dialog_test_support.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/widgets/player/tests/gl_test_application.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/widgets/tests/grab_on_failure.cpp
  LIBS atelier atelier_test_main synthcam Qt5::Test)
if(TARGET atelier_main_window_commands_tests)
  target_include_directories(atelier_main_window_commands_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/widgets/tests)
endif()
# The main window's export queue, export-parameter map, batch preparation
# and batch commands (label atelier_shell_export): real export threads on
# synthcam footage, real widgets on the X display.
cor_test(atelier_main_window_export_tests MODULE atelier_shell_export NO_MAIN OWN_DISPLAY TIMEOUT 600
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/main_window_export_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/widgets/player/tests/gl_test_application.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/widgets/tests/grab_on_failure.cpp
  LIBS atelier atelier_test_main Qt5::Test)
if(TARGET atelier_main_window_export_tests)
  target_compile_definitions(atelier_main_window_export_tests PRIVATE
    SYNTHCAM_PROGRAM="$<TARGET_FILE:synthcam_program>" CORV_SAMPLE="$<TARGET_FILE:corv_sample>")
  add_dependencies(atelier_main_window_export_tests synthcam_program corv_sample)
endif()
# Exports that do not end by themselves (same program, same label): a
# termination signal while one runs, and the start after a program killed
# during one.
if(TARGET atelier_main_window_export_tests)
  target_sources(atelier_main_window_export_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/tests/export_interruption_test.cpp)
endif()
# The speed and the time left in the export task list during real exports,
# and each export's encoder line with the hardware encoder asked about once
# (labels export_speed and atelier_shell_export).
cor_test(atelier_window_export_pace_tests MODULE export_speed atelier_shell_export NO_MAIN OWN_DISPLAY TIMEOUT 600
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/window_export_pace_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/widgets/player/tests/gl_test_application.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/widgets/tests/grab_on_failure.cpp
  LIBS atelier atelier_test_main Qt5::Test)
if(TARGET atelier_window_export_pace_tests)
  target_compile_definitions(atelier_window_export_pace_tests PRIVATE SYNTHCAM_PROGRAM="$<TARGET_FILE:synthcam_program>")
  add_dependencies(atelier_window_export_pace_tests synthcam_program)
endif()
# Drags in Seekline mode, entered on a previewed video of the player's
# fixtures, and a run's bars kept off the next clip's timeline (same program,
# same label).
if(TARGET atelier_main_window_tests)
  target_sources(atelier_main_window_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/tests/main_window_seekline_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/widgets/player/tests/player_fixture.cpp)
  target_include_directories(atelier_main_window_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/widgets/player/tests)
  target_link_libraries(atelier_main_window_tests PRIVATE opencv_imgproc opencv_imgcodecs)
  target_compile_definitions(atelier_main_window_tests PRIVATE
    SYNTHCAM_PROGRAM="$<TARGET_FILE:synthcam_program>" CORV_SAMPLE="$<TARGET_FILE:corv_sample>")
  add_dependencies(atelier_main_window_tests synthcam_program corv_sample)
endif()
# The Seekline view after a deleted area also runs with the preview's Seekline
# tests and those of the shipped detector.
cor_test_labels(atelier_main_window_tests LABELS atelier_shell_window atelier_project_preview_seekline real_detector
  TESTS MainWindowSeeklineTest.TheSeeklineViewAfterADeletedAreaStartsWhereTheViewWas)
# The program's main road on the real window (label atelier_shell_export):
# a dropped camera file watched, exported as a panorama, reframed with key
# frames and exported again; the videos read back by ffprobe and ffmpeg.
cor_test(atelier_main_window_road_tests MODULE atelier_shell_export NO_MAIN OWN_DISPLAY TIMEOUT 900
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/main_window_road_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/widgets/player/tests/gl_test_application.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/widgets/player/tests/player_fixture.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/widgets/tests/grab_on_failure.cpp
  LIBS atelier atelier_test_main Qt5::Test opencv_imgproc opencv_imgcodecs)
if(TARGET atelier_main_window_road_tests)
  target_compile_definitions(atelier_main_window_road_tests PRIVATE
    SYNTHCAM_PROGRAM="$<TARGET_FILE:synthcam_program>" CORV_SAMPLE="$<TARGET_FILE:corv_sample>")
  add_dependencies(atelier_main_window_road_tests synthcam_program corv_sample)
endif()

# A project file with a reversed trim, read and opened in the program's window
# under the X display (labels atelier_shell_window, damaged_inputs).
cor_test(atelier_reversed_trim_tests MODULE atelier_shell_window damaged_inputs NO_MAIN OWN_DISPLAY TIMEOUT 180
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/reversed_trim_test.cpp
  LIBS atelier atelier_test_main Qt5::Test)
if(TARGET atelier_reversed_trim_tests AND EXISTS "${CMAKE_CURRENT_LIST_DIR}/main.cpp")
  target_compile_definitions(atelier_reversed_trim_tests PRIVATE CORVANA_ATELIER_PROGRAM="$<TARGET_FILE:CorvanaAtelier>"
                             CORV_SAMPLE="$<TARGET_FILE:corv_sample>")
  add_dependencies(atelier_reversed_trim_tests CorvanaAtelier corv_sample)
endif()
# The window as a person meets it (label atelier_look; these three programs
# share the window fixture of tests/window_test_fixture.h): the built-in style
# sheet judged on grabs by the contrast of text against its background, a
# drag on the picture in each mode, a paused preview at rest, the task
# list's keys; the real window under the X display (Xvfb).
cor_test(atelier_window_look_tests MODULE atelier_look NO_MAIN OWN_DISPLAY TIMEOUT 600
  ENV ATELIER_LOOK_GRABS=${CMAKE_CURRENT_BINARY_DIR}/look_grabs
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/window_look_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/window_test_fixture.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/widgets/player/tests/gl_test_application.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/widgets/player/tests/player_fixture.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/widgets/tests/grab_on_failure.cpp
  LIBS atelier atelier_test_main Qt5::Test opencv_imgproc opencv_imgcodecs)
if(TARGET atelier_window_look_tests)
  target_include_directories(atelier_window_look_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/widgets/tests)
  target_compile_definitions(atelier_window_look_tests PRIVATE
    SYNTHCAM_PROGRAM="$<TARGET_FILE:synthcam_program>" CORV_SAMPLE="$<TARGET_FILE:corv_sample>")
  add_dependencies(atelier_window_look_tests synthcam_program corv_sample)
endif()
# Its Capture Mode row of a 360 clip stored turned carries user_media too.
cor_test_labels(atelier_window_look_tests LABELS atelier_look user_media
  TESTS WindowLookTest.ATurned360ClipInCaptureModeShowsTheUprightView)

# Closing when the changes cannot be written: a failed project save asks, a
# settings file that cannot be written is logged (labels atelier_shell_window,
# damaged_inputs; the real window under the X display).
cor_test(atelier_close_save_tests MODULE atelier_shell_window damaged_inputs NO_MAIN OWN_DISPLAY TIMEOUT 300
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/close_save_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/widgets/tests/dialog_test_support.h
    ${CMAKE_CURRENT_SOURCE_DIR}/widgets/tests/dialog_test_support.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/widgets/player/tests/gl_test_application.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/widgets/tests/grab_on_failure.cpp
  LIBS atelier atelier_test_main synthcam Qt5::Test)
if(TARGET atelier_close_save_tests)
  target_include_directories(atelier_close_save_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/widgets/tests)
endif()
# Footage the window refuses, each with its cause (label atelier_look); run
# without the superuser's permission override.
cor_test(atelier_import_refusal_tests MODULE atelier_look NO_MAIN OWN_DISPLAY TIMEOUT 300
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/import_refusal_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/widgets/player/tests/gl_test_application.cpp
  LIBS atelier atelier_test_main Qt5::Test)
if(TARGET atelier_import_refusal_tests)
  target_compile_definitions(atelier_import_refusal_tests PRIVATE
    DAMAGE_MEDIA="${CMAKE_SOURCE_DIR}/tools/cor_footage/tests/damage_media.py")
endif()
# Its refusals of types the program does not open and its folder import's
# types carry user_media too.
cor_test_labels(atelier_import_refusal_tests LABELS atelier_look user_media
  TESTS OpenFilesTest.TypedFilesOfOtherTypesAreNamedWithTheirCause
        FolderImportTest.TakesWhatOpenFilesTakesAndNamesWhatItLeaves)
# Its refusal of a movie box every export refuses carries hostile_inputs.
cor_test_labels(atelier_import_refusal_tests LABELS atelier_look hostile_inputs
  TESTS FolderImportTest.AMovieBoxEveryExportRefusesIsNamedWithItsCause)

# The window's exports and keys (labels atelier_shell_window, atelier_user):
# the task list's buttons and keys, typed destinations, a photo export's
# summary, undo and redo, the full-screen key, the timeline's ruler, a
# start-up folder and the texts beside values; the real window under the X display (Xvfb) with the
# program's style sheet, real exports read back by ffprobe.
# The two rows that drag on the preview run alone: on a machine loaded far
# past its processors a drag's moves can reach the render thread without
# turning the view (not understood yet), where alone they hold every run.
cor_test(atelier_window_exports_and_keys_tests MODULE atelier_shell_window atelier_user NO_MAIN OWN_DISPLAY TIMEOUT 900
  SERIAL KeyFrameUndoTest.ADragOnThePreviewIsOneStepThatUndoAndRedoRestore KeyFrameUndoTest.AValueTypedRightAfterADragHolds
  ENV ATELIER_USER_GRABS=${CMAKE_CURRENT_BINARY_DIR}/user_grabs
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/window_exports_and_keys_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/window_test_fixture.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/widgets/player/tests/gl_test_application.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/widgets/player/tests/player_fixture.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/widgets/tests/grab_on_failure.cpp
  LIBS atelier atelier_test_main corv_sample_writer Qt5::Test opencv_imgproc opencv_imgcodecs)
if(TARGET atelier_window_exports_and_keys_tests)
  target_compile_definitions(atelier_window_exports_and_keys_tests PRIVATE
    SYNTHCAM_PROGRAM="$<TARGET_FILE:synthcam_program>" CORV_SAMPLE="$<TARGET_FILE:corv_sample>"
    COR_EXPORT_PROGRAM="$<TARGET_FILE:cor_export>"
    MAKE_MOSAIC_DNG="${PROJECT_SOURCE_DIR}/src/utilities/tests/fixtures/make_mosaic_dng.py")
  add_dependencies(atelier_window_exports_and_keys_tests synthcam_program corv_sample cor_export)
endif()
# Undo and redo of key-frame edits made with the dock's fields, drags on the
# preview and the Edit menu, read in the dock, the preview and the saved
# project (same program, same labels).
if(TARGET atelier_window_exports_and_keys_tests)
  target_sources(atelier_window_exports_and_keys_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/tests/window_key_frame_undo_test.cpp)
endif()

# The window's texts and refusals (labels atelier_shell_window and
# atelier_user): whole texts on every button and label, a word wherever a
# request is turned down, a video held behind the first-start page; the real window under the X display (Xvfb).
cor_test(atelier_window_texts_and_refusals_tests MODULE atelier_shell_window atelier_user NO_MAIN OWN_DISPLAY TIMEOUT 600
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/window_texts_and_refusals_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/window_test_fixture.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/widgets/tests/dialog_test_support.h
    ${CMAKE_CURRENT_SOURCE_DIR}/widgets/tests/dialog_test_support.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/widgets/player/tests/gl_test_application.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/widgets/player/tests/player_fixture.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/widgets/tests/grab_on_failure.cpp
  LIBS atelier atelier_test_main synthcam Qt5::Test opencv_imgproc opencv_imgcodecs)
if(TARGET atelier_window_texts_and_refusals_tests)
  target_include_directories(atelier_window_texts_and_refusals_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/widgets/tests
                             ${CMAKE_CURRENT_SOURCE_DIR}/widgets/player/tests)
  target_compile_definitions(atelier_window_texts_and_refusals_tests PRIVATE
    SYNTHCAM_PROGRAM="$<TARGET_FILE:synthcam_program>" CORV_SAMPLE="$<TARGET_FILE:corv_sample>")
  add_dependencies(atelier_window_texts_and_refusals_tests synthcam_program corv_sample)
endif()
# The window's folders, menus and words as a new user meets them (labels
# atelier_shell_window and atelier_user): the last folder of each purpose and
# no destination that cannot be written, a missing name typed into Open
# Files, the feature's one name, the projection menu's clicks, Seekline's
# cancel button at the smallest window, the introductions of a first start
# one after the other, the audio output without a sound card; the real
# window under the X display (Xvfb), run without the superuser's permission
# override.
cor_test(atelier_window_folders_menus_and_words_tests MODULE atelier_shell_window atelier_user NO_MAIN OWN_DISPLAY TIMEOUT 600
  ENV ATELIER_USER_GRABS=${CMAKE_CURRENT_BINARY_DIR}/user_grabs
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/window_folders_menus_and_words_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/window_test_fixture.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/widgets/player/tests/gl_test_application.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/widgets/player/tests/player_fixture.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/widgets/tests/grab_on_failure.cpp
  LIBS atelier atelier_test_main Qt5::Test opencv_imgproc opencv_imgcodecs)
if(TARGET atelier_window_folders_menus_and_words_tests)
  target_include_directories(atelier_window_folders_menus_and_words_tests PRIVATE
                             ${CMAKE_CURRENT_SOURCE_DIR}/widgets/tests ${CMAKE_CURRENT_SOURCE_DIR}/widgets/player/tests)
  target_compile_definitions(atelier_window_folders_menus_and_words_tests PRIVATE
    SYNTHCAM_PROGRAM="$<TARGET_FILE:synthcam_program>" CORV_SAMPLE="$<TARGET_FILE:corv_sample>")
  add_dependencies(atelier_window_folders_menus_and_words_tests synthcam_program corv_sample)
  # Run where no detector network lies beside the program: with one, a new
  # camera file's Auto Framing offer comes up over the dialogs these tests drive.
  set_target_properties(atelier_window_folders_menus_and_words_tests PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/src/without_models")
endif()
# The window's thumbnails with the thumbnail service on (labels
# atelier_footage_thumbnails and atelier_user): what the timeline's strip
# costs for a 5760 x 2880 camera video (the source frames' size, the
# threads, the memory given back and the paused window's processor time once
# the strip is full, read from /proc and printed), and the auto-framed
# clips' tiles against the picture cor_footage draws of each clip. The real
# window under the X display (Xvfb); one 5.7K process.
cor_test(atelier_window_thumbnails_tests MODULE atelier_footage_thumbnails atelier_user NO_MAIN OWN_DISPLAY TIMEOUT 1200
  ENV ATELIER_USER_GRABS=${CMAKE_CURRENT_BINARY_DIR}/user_grabs
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/window_thumbnails_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/window_test_fixture.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/widgets/player/tests/gl_test_application.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/widgets/player/tests/player_fixture.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/widgets/tests/grab_on_failure.cpp
  LIBS atelier atelier_test_main Qt5::Test opencv_imgproc opencv_imgcodecs)
if(TARGET atelier_window_thumbnails_tests)
  target_include_directories(atelier_window_thumbnails_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/widgets/player/tests)
  target_compile_definitions(atelier_window_thumbnails_tests PRIVATE
    SYNTHCAM_PROGRAM="$<TARGET_FILE:synthcam_program>" CORV_SAMPLE="$<TARGET_FILE:corv_sample>")
  add_dependencies(atelier_window_thumbnails_tests synthcam_program corv_sample)
endif()
# The window's memory over a session of imports, previews, exports and
# closes (labels atelier_shell_export and atelier_user): resident memory
# read from /proc/self/status; the real window under the X display (Xvfb).
# Files closed while they prepare (WindowPreviewRoad). The session makes six
# camera files and two exports: on a loaded machine it takes many minutes.
cor_test(atelier_window_memory_tests MODULE atelier_shell_export atelier_user NO_MAIN OWN_DISPLAY TIMEOUT 1800
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/window_memory_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/widgets/player/tests/gl_test_application.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/widgets/player/tests/player_fixture.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/widgets/tests/grab_on_failure.cpp
  LIBS atelier atelier_test_main Qt5::Test opencv_imgproc opencv_imgcodecs)
if(TARGET atelier_window_memory_tests)
  target_include_directories(atelier_window_memory_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/widgets/player/tests)
  target_compile_definitions(atelier_window_memory_tests PRIVATE
    SYNTHCAM_PROGRAM="$<TARGET_FILE:synthcam_program>" CORV_SAMPLE="$<TARGET_FILE:corv_sample>")
  add_dependencies(atelier_window_memory_tests synthcam_program corv_sample)
endif()

# A project of many auto-framing clips loads in linear time, and the program
# ends at SIGTERM while it loads (labels hostile_inputs and
# atelier_shell_window; the program's window under the X display).
cor_test(atelier_long_load_sigterm_tests MODULE hostile_inputs atelier_shell_window NO_MAIN OWN_DISPLAY TIMEOUT 300
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/long_load_sigterm_test.cpp
  LIBS atelier atelier_test_main Qt5::Test)
if(TARGET atelier_long_load_sigterm_tests AND EXISTS "${CMAKE_CURRENT_LIST_DIR}/main.cpp")
  target_compile_definitions(atelier_long_load_sigterm_tests PRIVATE
                             CORVANA_ATELIER_PROGRAM="$<TARGET_FILE:CorvanaAtelier>" CORV_SAMPLE="$<TARGET_FILE:corv_sample>")
  add_dependencies(atelier_long_load_sigterm_tests CorvanaAtelier corv_sample)
endif()

# The window's own menus and the results it reports (labels
# atelier_shell_window and atelier_user): footage removed through a tile's
# own right-click menu while the menu runs, the status line once every
# footage is closed, a snapshot over a file that cannot be replaced (run
# without the superuser's permission override), the Clearix switch
# introduced through the window's cover, the resolution editor over an
# aspect ratio with a zero side; the real window under the X display (Xvfb).
cor_test(atelier_window_menus_and_results_tests MODULE atelier_shell_window atelier_user NO_MAIN OWN_DISPLAY TIMEOUT 600
  ENV ATELIER_USER_GRABS=${CMAKE_CURRENT_BINARY_DIR}/user_grabs
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/window_menus_and_results_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/window_test_fixture.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/widgets/tests/dialog_test_support.h
    ${CMAKE_CURRENT_SOURCE_DIR}/widgets/tests/dialog_test_support.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/widgets/player/tests/gl_test_application.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/widgets/player/tests/player_fixture.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/widgets/tests/grab_on_failure.cpp
  LIBS atelier atelier_test_main corv_sample_writer synthcam Qt5::Test opencv_imgproc opencv_imgcodecs)
if(TARGET atelier_window_menus_and_results_tests)
  target_include_directories(atelier_window_menus_and_results_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/widgets/tests)
  target_compile_definitions(atelier_window_menus_and_results_tests PRIVATE
    SYNTHCAM_PROGRAM="$<TARGET_FILE:synthcam_program>" CORV_SAMPLE="$<TARGET_FILE:corv_sample>"
    MAKE_LINEAR_DNG="${CMAKE_CURRENT_SOURCE_DIR}/meta_data/tests/fixtures/make_linear_dng.py")
  add_dependencies(atelier_window_menus_and_results_tests synthcam_program corv_sample)
  # Run where no detector network lies beside the program: with one, a new
  # camera file's Auto Framing offer comes up over the menus these tests drive.
  set_target_properties(atelier_window_menus_and_results_tests PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/src/without_models")
endif()
