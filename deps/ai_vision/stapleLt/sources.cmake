# The long-term single-target tracker: the tracker interface with its
# field-of-view controller and smoother, the person tracks around a target,
# the failure detection and recovery, and the tracker that combines them.
set(_stapleLt ${CMAKE_CURRENT_LIST_DIR})
list(APPEND AREA_SOURCES
  ${_stapleLt}/src/tracker.cpp
  ${_stapleLt}/src/appearance.cpp
  ${_stapleLt}/src/detection_tracker.cpp
  ${_stapleLt}/src/failure_recovery.cpp
  ${_stapleLt}/src/staple_tracker_lt.cpp)
list(APPEND AREA_INCLUDE_DIRS ${_stapleLt}/include)
