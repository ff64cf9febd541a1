# Tests of the auto-framing analyses (label ai_detect_mot): the estimators and
# the IOU tracker through their cases, the assignment against brute force,
# the panorama detectors on programmed answers, and the trackers on scripted
# objects moving over the sphere.
include(${CMAKE_CURRENT_LIST_DIR}/../testing/testing.cmake)
set(_bvf ${CMAKE_CURRENT_LIST_DIR})
cor_test(vision_farsight_tests MODULE ai_detect_mot
  SOURCES
    ${_bvf}/tests/iou_tracker_test.cpp
    ${_bvf}/tests/detectors_test.cpp
    ${_bvf}/tests/trackers_test.cpp
  LIBS ai_vision ai_vision_testing)
# Ties in the soft suppression (label ai_detect_mot).
cor_test(vision_suppression_ties_tests MODULE ai_detect_mot
  SOURCES ${_bvf}/tests/suppression_ties_test.cpp
  LIBS ai_vision ai_vision_testing)
