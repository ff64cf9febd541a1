# Direction blend by path deviation (great-circle blend from the gyro maths).
list(APPEND AREA_SOURCES ${CMAKE_CURRENT_LIST_DIR}/src/direction_blend.cpp)
list(APPEND AREA_INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR}/include)
list(APPEND AREA_PRIVATE_LIBS GyrostabLib)
