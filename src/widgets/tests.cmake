# Tests of the update dialog (label atelier_export_update_mail), real widgets
# on the offscreen platform driven with QTest; a failing check saves the
# visible windows as pictures beside the test's output.
cor_test(atelier_update_dialog_tests MODULE atelier_export_update_mail NO_MAIN
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/update_dialog_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/grab_on_failure.cpp
  LIBS atelier atelier_test_main Qt5::Test)
if(TARGET atelier_update_dialog_tests)
  target_compile_definitions(atelier_update_dialog_tests PRIVATE
    ATELIER_PROJECT_VERSION="${CMAKE_PROJECT_VERSION}")
endif()

# Tests of the export dialogs and their shared controls (label
# atelier_export_dialogs): real widgets on the offscreen platform, message
# boxes answered through the active modal widget.
cor_test(atelier_export_dialogs_tests MODULE atelier_export_dialogs NO_MAIN
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/dialog_test_support.h
    ${CMAKE_CURRENT_LIST_DIR}/tests/dialog_test_support.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/dialog_test_app.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/ai_effect_frame_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/resolution_editor_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/video_export_settings_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/image_export_dialog_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/grab_on_failure.cpp
  LIBS atelier atelier_test_main synthcam Qt5::Test)

# The record the video export dialog fills, run by the export thread into a
# file that ffprobe reads (label atelier_export_dialogs; GL under X: run with
# DISPLAY set).
cor_test(atelier_export_dialog_file_tests MODULE atelier_export_dialogs NO_MAIN TIMEOUT 600
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/dialog_test_support.h
    ${CMAKE_CURRENT_LIST_DIR}/tests/dialog_test_support.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/video_export_file_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/grab_on_failure.cpp
  LIBS atelier atelier_test_main synthcam Qt5::Test
  ENV QT_QPA_PLATFORM=xcb)

# Tests of the batch export (label atelier_export_batch): the per-page
# records, the page table and the page flags of selections of synthcam and
# ffmpeg files and registered photo groups.
cor_test(atelier_export_batch_tests MODULE atelier_export_batch NO_MAIN
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/dialog_test_support.h
    ${CMAKE_CURRENT_LIST_DIR}/tests/dialog_test_support.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/dialog_test_app.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/batch_export_pages_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/batch_export_dialog_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/grab_on_failure.cpp
  LIBS atelier atelier_test_main synthcam Qt5::Test)
# Tests of the export task list (label atelier_export_jobs): the real dialog
# on the offscreen platform; the usage records read back with sqlite3.
cor_test(atelier_export_tasks_list_tests MODULE atelier_export_jobs NO_MAIN
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/export_tasks_list_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/grab_on_failure.cpp
  LIBS atelier atelier_test_main Qt5::Test)

# The video export dialog on sources whose proposed bit rate lies below the
# slider's range (labels atelier_export_dialogs, damaged_inputs).
cor_test(atelier_export_bitrate_repairs_tests MODULE atelier_export_dialogs damaged_inputs NO_MAIN
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/dialog_test_support.h
    ${CMAKE_CURRENT_LIST_DIR}/tests/dialog_test_support.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/dialog_test_app.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/video_export_bitrate_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/grab_on_failure.cpp
  LIBS atelier atelier_test_main synthcam Qt5::Test)
