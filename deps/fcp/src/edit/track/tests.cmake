# Tests of the subject tracker (label ai_track_subject): the subject's pick,
# the default box and the margins, the failure lines, rebuilding, the debug
# image, and scripted walks with and without the model files.
include(${CMAKE_SOURCE_DIR}/deps/ai_vision/testing/models.cmake)
include(${CMAKE_SOURCE_DIR}/deps/ai_vision/testing/testing.cmake)
set(_fcp_track ${CMAKE_CURRENT_LIST_DIR})
cor_test(fcp_track_tests MODULE ai_track_subject
  SOURCES ${_fcp_track}/tests/base_tracker_test.cpp
  LIBS fcp ai_vision_testing opencv_imgcodecs
  ENV BVA_MODELS=${BVA_MODEL_DIR})
bva_models_required(fcp_track_tests)
# The subject tracker's recovery on the trained detector network the set-up
# installs (labels real_detector and ai_track_subject), on a photograph of
# the darknet package and on opencv-doc's street clip vtest.avi.
cor_test(fcp_track_real_detector_tests MODULE real_detector ai_track_subject
  SOURCES ${_fcp_track}/tests/real_detector_recovery_test.cpp
  LIBS fcp ai_vision_testing opencv_imgcodecs opencv_videoio
  ENV BVA_MODELS=${BVA_MODEL_DIR})
bva_models_required(fcp_track_real_detector_tests)
bva_real_detector(fcp_track_real_detector_tests)
