# Tests of the AI raw photo (label ai_track_airaw): DNGs and tables written by
# tifffile (once per run, the ai_raw_fixtures test) through the whole
# pipeline against the renderer alone, the output DNG read by LibRaw and
# exiftool, every failure code, and cor_vision airaw and lut.
include(${CMAKE_SOURCE_DIR}/deps/ai_vision/testing/models.cmake)
set(_fcp_algo ${CMAKE_CURRENT_LIST_DIR})
set(AIRAW_FIXTURE_DIR ${CMAKE_CURRENT_BINARY_DIR}/ai_raw_fixtures)
if(COR_BUILD_TESTS)
  cor_launched_test(300 NAME ai_raw_fixtures
    COMMAND /usr/bin/python3 ${_fcp_algo}/tests/make_airaw_fixtures.py ${AIRAW_FIXTURE_DIR})
  set_tests_properties(ai_raw_fixtures PROPERTIES FIXTURES_SETUP ai_raw_files LABELS ai_track_airaw)
endif()
cor_test(fcp_ai_raw_tests MODULE ai_track_airaw
  SOURCES ${_fcp_algo}/tests/algo_ai_raw_test.cpp
  LIBS fcp opencv_imgcodecs
  ENV BVA_MODELS=${BVA_MODEL_DIR} AIRAW_FIXTURES=${AIRAW_FIXTURE_DIR})
bva_models_required(fcp_ai_raw_tests)
if(TARGET fcp_ai_raw_tests)
  set(_script "${CMAKE_CURRENT_BINARY_DIR}/fcp_ai_raw_tests_fixture.cmake")
  file(WRITE "${_script}"
    "if(DEFINED fcp_ai_raw_tests_TESTS)\n"
    "  set_tests_properties(\${fcp_ai_raw_tests_TESTS} PROPERTIES FIXTURES_REQUIRED \"ai_vision_models;ai_raw_files\")\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${_script}")
  add_dependencies(fcp_ai_raw_tests cor_vision)
  target_compile_definitions(fcp_ai_raw_tests PRIVATE "COR_VISION=\"$<TARGET_FILE:cor_vision>\"")
endif()

# What a failed or finished AI raw run leaves on disk, through the pipeline
# and cor_vision (labels ai_track_airaw and damaged_inputs).
cor_test(fcp_ai_raw_output_tests MODULE ai_track_airaw damaged_inputs
  SOURCES ${_fcp_algo}/tests/ai_raw_outputs_test.cpp
  LIBS fcp opencv_imgcodecs
  ENV BVA_MODELS=${BVA_MODEL_DIR} AIRAW_FIXTURES=${AIRAW_FIXTURE_DIR})
bva_models_required(fcp_ai_raw_output_tests)
if(TARGET fcp_ai_raw_output_tests)
  set(_script "${CMAKE_CURRENT_BINARY_DIR}/fcp_ai_raw_output_tests_fixture.cmake")
  file(WRITE "${_script}"
    "if(DEFINED fcp_ai_raw_output_tests_TESTS)\n"
    "  set_tests_properties(\${fcp_ai_raw_output_tests_TESTS} PROPERTIES FIXTURES_REQUIRED \"ai_vision_models;ai_raw_files\")\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${_script}")
  add_dependencies(fcp_ai_raw_output_tests cor_vision)
  target_compile_definitions(fcp_ai_raw_output_tests PRIVATE "COR_VISION=\"$<TARGET_FILE:cor_vision>\"")
endif()
# The two tools' outputs written aside and renamed (labels ai_track_airaw
# and hostile_inputs).
cor_test_labels(fcp_ai_raw_output_tests LABELS ai_track_airaw damaged_inputs hostile_inputs
  TESTS AiRawOutputs.TheToolPutsBothOutputsInPlaceOrNeither AiRawOutputs.TheTableToolReplacesItsOutputByARename)
# The AI raw photo of DNGs in every TIFF orientation against
# dcraw_emu's development of the same files, and developed without the turn
# against the orientation-1 file's.
cor_test(fcp_ai_raw_orientation_tests MODULE ai_track_airaw raw_photo_roads
  SOURCES ${_fcp_algo}/tests/ai_raw_orientation_test.cpp
  LIBS fcp opencv_imgcodecs opencv_imgproc
  ENV BVA_MODELS=${BVA_MODEL_DIR} AIRAW_FIXTURES=${AIRAW_FIXTURE_DIR})
bva_models_required(fcp_ai_raw_orientation_tests)
if(TARGET fcp_ai_raw_orientation_tests)
  target_include_directories(fcp_ai_raw_orientation_tests PRIVATE ${CMAKE_SOURCE_DIR}/deps/rir/modules/dng/testing)
  set(_script "${CMAKE_CURRENT_BINARY_DIR}/fcp_ai_raw_orientation_tests_fixture.cmake")
  file(WRITE "${_script}"
    "if(DEFINED fcp_ai_raw_orientation_tests_TESTS)\n"
    "  set_tests_properties(\${fcp_ai_raw_orientation_tests_TESTS} PROPERTIES FIXTURES_REQUIRED \"ai_vision_models;ai_raw_files\")\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${_script}")
endif()
