# Auto-framing analyses on the whole sphere: detection over a ring of views,
# the IOU tracker and its threshold estimators, the multi-object tracker with
# its track post-processing, the passing-track filter and the hero tracker.
set(_bvf ${CMAKE_CURRENT_LIST_DIR})
list(APPEND AREA_SOURCES
  ${_bvf}/src/threshold_estimator.cpp
  ${_bvf}/src/iou_tracker.cpp
  ${_bvf}/src/spherical_detector.cpp
  ${_bvf}/src/spherical_tracker.cpp
  ${_bvf}/src/passing_filter.cpp
  ${_bvf}/src/hero_tracker.cpp)
list(APPEND AREA_INCLUDE_DIRS ${_bvf}/include)
