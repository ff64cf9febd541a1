# Tests of the network sessions (label ai_detect_networks): the result codes
# as one table, model files, dumps and binary helpers; the ONNX operator tests
# of libonnx-testdata through a session; the pre-processor against OpenCV's
# blob maker and matrix arithmetic; feature maps; the vision helpers.
include(${CMAKE_CURRENT_LIST_DIR}/../testing/models.cmake)
find_package(OpenCV REQUIRED COMPONENTS core imgproc dnn)
set(_bvu ${CMAKE_CURRENT_LIST_DIR})
cor_test(ai_vision_util_tests MODULE ai_detect_networks
  SOURCES
    ${_bvu}/tests/pipeline_test.cpp
    ${_bvu}/tests/onnx_node_test.cpp
    ${_bvu}/tests/preprocess_test.cpp
  LIBS ai_vision opencv_dnn opencv_imgproc
  ENV BVA_MODELS=${BVA_MODEL_DIR})
bva_models_required(ai_vision_util_tests)
# The ONNX graph reader on arbitrary bytes (model files come from outside),
# built into the target so that the sanitizers see it.
cor_fuzz(ai_vision_onnx_graph_fuzz
  SOURCES ${_bvu}/fuzz/onnx_graph_fuzz.cpp ${_bvu}/src/onnx_graph_info.cpp
  INCLUDES ${_bvu}/src)
# A session asked for a back end the engine lacks logs its fallback (label
# ai_detect_networks).
cor_test(ai_vision_fallback_tests MODULE ai_detect_networks
  SOURCES ${_bvu}/tests/engine_fallback_test.cpp
  LIBS ai_vision
  ENV BVA_MODELS=${BVA_MODEL_DIR})
bva_models_required(ai_vision_fallback_tests)
