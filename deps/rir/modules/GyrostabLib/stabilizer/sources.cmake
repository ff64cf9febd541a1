# Gyro stabiliser: facade, gyro process with its orientation filter, store,
# buffer, direct integration, per-frame path and motion classification.
list(APPEND AREA_INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR}/include)
list(APPEND AREA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/orientation_akf.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/sample_filters.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/gyro_process.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/orientation_store.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/stabilizer_buffer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/direct_integration.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/per_frame.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/gyro_stabilizer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/motion_classifier.cpp)
