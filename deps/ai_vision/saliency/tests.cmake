# Tests of the saliency detector (label ai_detect_networks): the edge cases on
# scripted maps, the input blob, and the generated network on a frame with
# one bright rectangle.
include(${CMAKE_CURRENT_LIST_DIR}/../testing/models.cmake)
find_package(OpenCV REQUIRED COMPONENTS core imgproc)
cor_test(ai_vision_saliency_tests MODULE ai_detect_networks
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/saliency_test.cpp
  LIBS ai_vision opencv_imgproc
  ENV BVA_MODELS=${BVA_MODEL_DIR})
bva_models_required(ai_vision_saliency_tests)
