# Tests of the re-identification model (label ai_track_subject): version
# tags, codes, the generated network against its numpy features, and the
# cosine distances in closed form.
include(${CMAKE_CURRENT_LIST_DIR}/../testing/models.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/../testing/testing.cmake)
set(_reid ${CMAKE_CURRENT_LIST_DIR})
cor_test(ai_vision_reid_tests MODULE ai_track_subject
  SOURCES ${_reid}/tests/roi_reid_test.cpp
  LIBS ai_vision ai_vision_testing opencv_imgproc
  ENV BVA_MODELS=${BVA_MODEL_DIR})
bva_models_required(ai_vision_reid_tests)
