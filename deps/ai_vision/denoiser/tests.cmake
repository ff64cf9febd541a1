# Tests of the neural raw denoiser (label photo_night_neural_raw): the CFA
# phase, planes and tile layouts on their own, the blend weights and bands
# through scripted networks, and the generated identity and per-channel scale
# networks through real sessions for every variant.
include(${CMAKE_CURRENT_LIST_DIR}/../testing/models.cmake)
find_package(OpenCV REQUIRED COMPONENTS core)
set(_bvdn ${CMAKE_CURRENT_LIST_DIR})
cor_test(ai_vision_denoiser_tests MODULE photo_night_neural_raw
  SOURCES
    ${_bvdn}/tests/raw_denoiser_process_test.cpp
    ${_bvdn}/tests/raw_denoiser_test.cpp
  LIBS ai_vision
  ENV BVA_MODELS=${BVA_MODEL_DIR})
bva_models_required(ai_vision_denoiser_tests)

# The denoiser's context and factories (label ai_track_airaw).
cor_test(ai_vision_denoiser_context_tests MODULE ai_track_airaw
  SOURCES ${_bvdn}/tests/raw_denoiser_context_test.cpp
  LIBS ai_vision
  ENV BVA_MODELS=${BVA_MODEL_DIR})
bva_models_required(ai_vision_denoiser_context_tests)
