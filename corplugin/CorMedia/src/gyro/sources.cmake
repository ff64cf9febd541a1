# The media-source library's gyro build: its own library cormedia_gyro (gyro
# library, Eigen, llog; no GL, no Qt), which CorMedia links. Nothing here
# joins cormedia_core's own sources.
find_package(Eigen3 REQUIRED NO_MODULE)
add_library(cormedia_gyro STATIC
  ${CMAKE_CURRENT_LIST_DIR}/src/gyro_type_tables.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/orientation_routines.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/orientation_filters.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/plane_rotation.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/gyro_stabilizer_impl.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/orientation_store.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/gyro_stabilizer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/footage_filters.cpp)
target_include_directories(cormedia_gyro PUBLIC ${CMAKE_CURRENT_LIST_DIR}/include)
target_link_libraries(cormedia_gyro PUBLIC GyrostabLib Eigen3::Eigen llog)
set_target_properties(cormedia_gyro PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
list(APPEND AREA_PRIVATE_LIBS cormedia_gyro)
# The asset side of the plane rotation reads the render engine's assets: it is
# part of the library's own code (cormedia_core), not of cormedia_gyro.
list(APPEND AREA_SOURCES ${CMAKE_CURRENT_LIST_DIR}/src/plane_rotation_resolver.cpp)
