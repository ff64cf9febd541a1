# Tests of auto framing's analysis (label atelier_farsight_parser): the side
# files against Python's json module, the orientation controller, the
# direction functions; the analysis renderers and the frame parser under X
# (Xvfb) on synthcam camera files and ffmpeg clips, against OpenCV's
# resizing, ffmpeg's v360 filter and ffprobe's frame times.
set(_farsight_fixtures "${CMAKE_CURRENT_BINARY_DIR}/farsight_fixtures")
cor_test(atelier_farsight_tracks_tests MODULE atelier_farsight_parser NO_MAIN
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/tracks_model_test.cpp
  LIBS atelier atelier_test_main)
# Two writers of one side file (labels atelier_farsight_parser and
# hostile_inputs).
cor_test_labels(atelier_farsight_tracks_tests LABELS atelier_farsight_parser hostile_inputs
  TESTS FarsightSideFiles.TwoWritersOfOneSideFileEachPutAWholeFileInPlace)
cor_test(atelier_farsight_render_tests MODULE atelier_farsight_parser NO_MAIN TIMEOUT 600
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/analysis_render_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/farsight_fixtures.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/widgets/player/tests/gl_test_application.cpp
  LIBS atelier atelier_test_main synthcam opencv_core opencv_imgproc opencv_imgcodecs)
cor_test(atelier_farsight_frame_parser_tests MODULE atelier_farsight_parser NO_MAIN TIMEOUT 600
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/frame_parser_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/parser_runner.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/farsight_fixtures.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/widgets/player/tests/gl_test_application.cpp
  LIBS atelier atelier_test_main synthcam opencv_core opencv_imgproc Qt5::Test)
# The analyzers with the vision library's generated models (label
# atelier_farsight_analyzers), through the frame parser over synthcam files
# with a moving disc. The program runs from a folder of its own, whose data
# folder gets the models ("farsight_model", the ".onnx" files of the ".mnn"
# names: the generator's detector and its saliency_gain network, on which a
# white region scores above the analyzer's 0.5) from the fixture
# atelier_farsight_models.
set(_farsight_analyzer_dir "${CMAKE_CURRENT_BINARY_DIR}/farsight_analyzers")
cor_test(atelier_farsight_analyzer_tests MODULE atelier_farsight_analyzers NO_MAIN TIMEOUT 900
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/analyzers_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/parser_runner.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/farsight_fixtures.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/widgets/player/tests/gl_test_application.cpp
  LIBS atelier atelier_test_main synthcam opencv_core opencv_imgproc opencv_imgcodecs)
if(TARGET atelier_farsight_analyzer_tests)
  set_target_properties(atelier_farsight_analyzer_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${_farsight_analyzer_dir}")
  set(_models "${_farsight_analyzer_dir}/data/farsight_model")
  cor_launched_test(60 NAME atelier_farsight_models
    COMMAND sh -c "mkdir -p '${_models}' && cp '${BVA_MODEL_DIR}/detector.onnx' '${_models}/yolov3_mnasnet05_pcd_32bit.onnx' && cp '${BVA_MODEL_DIR}/saliency_gain.onnx' '${_models}/saliency_1bcb4361.onnx'")
  set_tests_properties(atelier_farsight_models PROPERTIES FIXTURES_SETUP atelier_farsight_models
    FIXTURES_REQUIRED ai_vision_models LABELS atelier_farsight_analyzers)
  file(WRITE "${CMAKE_CURRENT_BINARY_DIR}/atelier_farsight_analyzer_tests_models.cmake"
    "if(DEFINED atelier_farsight_analyzer_tests_TESTS)\n"
    "  set_tests_properties(\${atelier_farsight_analyzer_tests_TESTS} PROPERTIES FIXTURES_REQUIRED atelier_farsight_models)\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${CMAKE_CURRENT_BINARY_DIR}/atelier_farsight_analyzer_tests_models.cmake")
endif()
# The hero analysis on the trained detector network the set-up installs
# beside the program (labels real_detector and atelier_farsight_analyzers),
# through the frame parser and the task manager, over a synthcam clip of a
# panorama holding a photograph of the darknet package; from the program's
# own folder, under X (Xvfb).
cor_test(atelier_farsight_real_detector_tests MODULE real_detector atelier_farsight_analyzers NO_MAIN TIMEOUT 900
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/real_detector_analysis_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/parser_runner.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/farsight_fixtures.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/task_fixtures.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/widgets/player/tests/gl_test_application.cpp
  LIBS atelier atelier_test_main synthcam opencv_core opencv_imgproc opencv_imgcodecs Qt5::Test)
bva_real_detector(atelier_farsight_real_detector_tests)
foreach(_t atelier_farsight_render_tests atelier_farsight_frame_parser_tests atelier_farsight_analyzer_tests
    atelier_farsight_real_detector_tests)
  if(TARGET ${_t})
    target_compile_definitions(${_t} PRIVATE FARSIGHT_FIXTURES="${_farsight_fixtures}")
    target_include_directories(${_t} PRIVATE ${CMAKE_CURRENT_LIST_DIR}/tests)
  endif()
endforeach()
# The parser's tests hold the analysis pictures' shared helpers too.
if(TARGET atelier_farsight_frame_parser_tests)
  target_include_directories(atelier_farsight_frame_parser_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/src)
endif()
# The side-file reader's numbers against the fields' ranges (labels
# hostile_inputs and atelier_farsight_parser), the reader alone.
cor_test(farsight_side_file_number_tests MODULE hostile_inputs atelier_farsight_parser
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/side_file_numbers_test.cpp ${CMAKE_CURRENT_LIST_DIR}/src/model/tracks_model_json.cpp
  LIBS Qt5::Core nlohmann_json::nlohmann_json)
if(TARGET farsight_side_file_number_tests)
  target_include_directories(farsight_side_file_number_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/include)
endif()
# The side-file reader takes outside input.
cor_fuzz(farsight_side_file_fuzz
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz/side_file_fuzz.cpp ${CMAKE_CURRENT_LIST_DIR}/src/model/tracks_model_json.cpp
  INCLUDES ${CMAKE_CURRENT_LIST_DIR}/include
  LIBS Qt5::Core nlohmann_json::nlohmann_json)
# The analyzers (label atelier_farsight_analyzers): without models (the test
# program's folder has no data folder), their results and lens images.
cor_test(atelier_farsight_analyzer_results_tests MODULE atelier_farsight_analyzers NO_MAIN
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/analyzer_results_test.cpp
  LIBS atelier atelier_test_main)
if(TARGET atelier_farsight_analyzer_results_tests)
  # Not beside the program, where the set-up installs the detector network.
  set_target_properties(atelier_farsight_analyzer_results_tests PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/src/without_models")
endif()
# The analysis task manager over real runs (label atelier_farsight_tasks),
# under X (Xvfb), from the analyzers' program folder with its generated
# models (fixture atelier_farsight_models).
cor_test(atelier_farsight_task_manager_tests MODULE atelier_farsight_tasks NO_MAIN TIMEOUT 900
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/task_manager_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/task_fixtures.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/farsight_fixtures.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/widgets/player/tests/gl_test_application.cpp
  LIBS atelier atelier_test_main synthcam opencv_core opencv_imgproc opencv_imgcodecs Qt5::Test)
if(TARGET atelier_farsight_task_manager_tests)
  set_target_properties(atelier_farsight_task_manager_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${_farsight_analyzer_dir}")
  target_compile_definitions(atelier_farsight_task_manager_tests PRIVATE FARSIGHT_FIXTURES="${_farsight_fixtures}")
  target_include_directories(atelier_farsight_task_manager_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/tests)
  file(WRITE "${CMAKE_CURRENT_BINARY_DIR}/atelier_farsight_task_manager_tests_models.cmake"
    "if(DEFINED atelier_farsight_task_manager_tests_TESTS)\n"
    "  set_tests_properties(\${atelier_farsight_task_manager_tests_TESTS} PROPERTIES FIXTURES_REQUIRED atelier_farsight_models)\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${CMAKE_CURRENT_BINARY_DIR}/atelier_farsight_task_manager_tests_models.cmake")
endif()
# The auto-framing render delegate's camera (label atelier_project_farsight):
# the export form over an offscreen renderer that is not started.
cor_test(atelier_farsight_render_delegate_tests MODULE atelier_project_farsight NO_MAIN
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/render_delegate_test.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/widgets/footage/tests/footage_test_app.cpp
  LIBS atelier atelier_test_main
  ENV QT_QPA_PLATFORM=offscreen)
