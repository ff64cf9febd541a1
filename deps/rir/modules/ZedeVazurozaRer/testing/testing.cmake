# Test support of the stitching level, included where it stands from the
# top-level module list (not an area of the library: no sources.cmake here).
#
# `synthcam`: the synthetic dual-fisheye camera, a library that renders a
# known scene through the lens model of an offset text for tests and
# benchmarks that need frames with a known truth ("synthcam/synth_camera.h");
# the synthcam program (tools/synthcam) is its command line.
find_package(OpenCV REQUIRED COMPONENTS core imgproc imgcodecs)
find_package(nlohmann_json REQUIRED)
add_library(synthcam STATIC
  ${CMAKE_CURRENT_LIST_DIR}/synthcam/src/synth_camera.cpp
  ${CMAKE_CURRENT_LIST_DIR}/synthcam/src/synth_geometry.cpp
  ${CMAKE_CURRENT_LIST_DIR}/synthcam/src/synth_scene.cpp
  ${CMAKE_CURRENT_LIST_DIR}/synthcam/src/synth_output.cpp)
target_include_directories(synthcam PUBLIC ${CMAKE_CURRENT_LIST_DIR}/synthcam/include
  PRIVATE ${CMAKE_CURRENT_LIST_DIR}/synthcam/src)
target_link_libraries(synthcam
  PUBLIC opencv_core opencv_imgproc
  PRIVATE ZedeVazurozaRer orxrender_lens opencv_imgcodecs nlohmann_json::nlohmann_json corv_sample_writer)

# `stitch_tool_testing` (header only): the runner of a program under test with
# its status and output ("tool_run.h") and the offset texts that give no
# usable lens ("hostile_offsets.h"), for the tests of the stitching tools.
add_library(stitch_tool_testing INTERFACE)
target_include_directories(stitch_tool_testing INTERFACE ${CMAKE_CURRENT_LIST_DIR}/tool_test)
target_link_libraries(stitch_tool_testing INTERFACE knife)
