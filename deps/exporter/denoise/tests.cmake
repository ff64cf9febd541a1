# The enhancement components over a test algorithm of the same streaming
# contract, and over the real algorithms on the CPU and the automatic choice
# (label exporter_enhance).
cor_test(exporter_enhance_tests MODULE exporter_enhance
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/enhancement_components_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/enhancement_algorithms_test.cpp
  LIBS exporter exporter_testing opencv_core)
# The render exporter's default enhancement components in timeline exports
# with the test frame render, read back by ffprobe and decoded.
cor_test(exporter_enhanced_export_tests MODULE exporter_enhance
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/enhanced_export_test.cpp
  LIBS exporter exporter_component_testing exporter_testing knife nlohmann_json::nlohmann_json)
if(TARGET exporter_enhanced_export_tests)
  target_include_directories(exporter_enhanced_export_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../exporter/tests)
endif()
# cor_footage export with an AI effect on a synthcam camera file (needs the
# X display; the tool's folder hands in the program's path).
cor_test(exporter_enhanced_tool_tests MODULE exporter_enhance TIMEOUT 300
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/footage_effect_test.cpp
  LIBS exporter_testing knife nlohmann_json::nlohmann_json)
if(TARGET exporter_enhanced_tool_tests)
  target_compile_definitions(exporter_enhanced_tool_tests PRIVATE SYNTHCAM_PROGRAM="$<TARGET_FILE:synthcam_program>")
  add_dependencies(exporter_enhanced_tool_tests synthcam_program)
endif()
