# The fixture models of the vision tests: make_models.py writes them once per
# test run (the test ai_vision_models, fixture "ai_vision_models") into
# BVA_MODEL_DIR. bva_models_required(TARGET) makes every test of a test
# program wait for them and passes the folder as BVA_MODELS.
include_guard(GLOBAL)
set(BVA_MODEL_DIR ${CMAKE_BINARY_DIR}/deps/ai_vision/models CACHE INTERNAL "fixture models of the vision tests")
set(BVA_TESTING_DIR ${CMAKE_CURRENT_LIST_DIR} CACHE INTERNAL "test helpers of the vision library")
if(COR_BUILD_TESTS)
  cor_launched_test(300 NAME ai_vision_models
    COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/make_models.py ${BVA_MODEL_DIR})
  set_tests_properties(ai_vision_models PROPERTIES FIXTURES_SETUP ai_vision_models LABELS ai_detect_networks)
endif()

function(bva_models_required target)
  if(NOT TARGET ${target})
    return()
  endif()
  target_include_directories(${target} PRIVATE ${BVA_TESTING_DIR})
  set(_script "${CMAKE_CURRENT_BINARY_DIR}/${target}_models.cmake")
  file(WRITE "${_script}"
    "if(DEFINED ${target}_TESTS)\n"
    "  set_tests_properties(\${${target}_TESTS} PROPERTIES FIXTURES_REQUIRED ai_vision_models)\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${_script}")
endfunction()

# The trained detector network that the set-up installs beside the program
# (scripts/fetch-detector.sh: build/src/data/farsight_model) and the package
# graph it was converted from, for the tests of label real_detector
# (testing/real_detector.h).
set(BVA_REAL_DETECTOR_MODEL ${CMAKE_BINARY_DIR}/src/data/farsight_model/nanodet_coco_416.onnx
  CACHE INTERNAL "the installed detector network")
function(bva_real_detector target)
  if(NOT TARGET ${target})
    return()
  endif()
  target_include_directories(${target} PRIVATE ${BVA_TESTING_DIR})
  target_compile_definitions(${target} PRIVATE
    BVA_REAL_DETECTOR_MODEL="${BVA_REAL_DETECTOR_MODEL}"
    BVA_REAL_DETECTOR_SOURCE="${CMAKE_BINARY_DIR}/detector_package/package/models/nanodet.json"
    BVA_REAL_DETECTOR_CONVERTER="${BVA_TESTING_DIR}/../detect/convert/tfjs_to_onnx.py")
endfunction()
