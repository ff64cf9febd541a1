# Tests of the Seekline areas (label atelier_seekline_areas): the areas and
# their track with the result store, saved and loaded through the footage's
# project (databases read back with sqlite3, project files with Python's
# xml.etree and xmllint), on the application object offscreen.
cor_test(atelier_seekline_area_tests MODULE atelier_seekline_areas NO_MAIN
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/seekline_area_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/../widgets/timeline/tests/offscreen_application.cpp
  LIBS atelier atelier_test_main)

# The areas' list model under Qt's model checker, called as QML calls it, and
# the bars on the QML timeline of a synthcam clip, under the X display (Xvfb)
# when DISPLAY is set; the usage events read back with sqlite3. The bars test
# needs the display's focus to itself; its grab is kept as seekline_bars.png
# beside the test's output (seekline_failed.png when it fails).
cor_test(atelier_seekline_model_tests MODULE atelier_seekline_areas NO_MAIN TIMEOUT 300
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/seekline_area_list_model_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/../widgets/timeline/tests/edited_footage.cpp
          ${CMAKE_CURRENT_LIST_DIR}/../widgets/timeline/tests/display_application.cpp
  LIBS atelier atelier_test_main Qt5::Test
  SERIAL SeeklineTimelineTest.BarsSpanTheirTimelineTimesAndDeleteRemovesTheSelected)
if(TARGET atelier_seekline_model_tests)
  target_include_directories(atelier_seekline_model_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../widgets/timeline/tests)
  target_compile_definitions(atelier_seekline_model_tests PRIVATE
    SYNTHCAM_PROGRAM="$<TARGET_FILE:synthcam_program>" SEEKLINE_ARTEFACT_DIR="${CMAKE_CURRENT_BINARY_DIR}")
  add_dependencies(atelier_seekline_model_tests synthcam_program)
endif()
