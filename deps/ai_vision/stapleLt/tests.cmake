# Tests of the long-term tracker (label ai_track_subject): the person tracks
# and the assignment solver through their cases, the failure recovery as
# scripted runs, a drawn box's picture against later ones, and the tracker
# with its field of view on walking figures.
include(${CMAKE_CURRENT_LIST_DIR}/../testing/models.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/../testing/testing.cmake)
set(_stapleLt ${CMAKE_CURRENT_LIST_DIR})
cor_test(ai_vision_stapleLt_tests MODULE ai_track_subject
  SOURCES
    ${_stapleLt}/tests/person_tracks_test.cpp
    ${_stapleLt}/tests/failure_recovery_test.cpp
    ${_stapleLt}/tests/staple_tracker_lt_test.cpp
  LIBS ai_vision ai_vision_testing opencv_imgproc
  ENV BVA_MODELS=${BVA_MODEL_DIR})
bva_models_required(ai_vision_stapleLt_tests)
