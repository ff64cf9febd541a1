# Bullet-time swing direction detector of the gyro library.
list(APPEND AREA_INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR}/include)
list(APPEND AREA_SOURCES ${CMAKE_CURRENT_LIST_DIR}/src/bullet_direction.cpp)
