# Raw-data objects, the stabiliser interface and code tables, the gyro queue
# and the motion filters.
list(APPEND AREA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/RawData.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Stabilizer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CircularQueue.cpp)
list(APPEND AREA_INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR}/..)
list(APPEND AREA_PUBLIC_LIBS GyrostabLib)
