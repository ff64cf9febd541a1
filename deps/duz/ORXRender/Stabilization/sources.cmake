# Raw-data objects, the stabiliser interface and code tables, the
# stabilisation back end (the gyro library's), the gyro queue and the motion
# filters; the sequence and single-photo stabilisers and the
# stabiliser made from an asset.
list(APPEND AREA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/RawData.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Stabilizer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GyroLibraryBackend.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CircularQueue.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MotionFilterBase.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FileMotionFilter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SlidingWindowFilterBase.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RealTimeSlidingWindowFilter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RealTimeKFFilter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SequenceStabilizer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SingleGyroStabilizer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/StabilizerResolve.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RollingShutterDefaults.cpp)
list(APPEND AREA_INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR}/..)
