# Automatic direction detection of the gyro library: frame records, the
# direction detector (optical-flow and descriptor-matching modes) and the
# direction detection system with its history.
find_package(OpenCV REQUIRED COMPONENTS core imgproc features2d)
set(_directionaldetec ${CMAKE_CURRENT_LIST_DIR})
list(APPEND AREA_SOURCES
  ${_directionaldetec}/src/frame.cpp
  ${_directionaldetec}/src/observations.cpp
  ${_directionaldetec}/src/auto_direction_detect.cpp
  ${_directionaldetec}/src/direction_matching.cpp
  ${_directionaldetec}/src/AutoDirectionSystem.cpp)
list(APPEND AREA_INCLUDE_DIRS ${_directionaldetec}/include)
list(APPEND AREA_PUBLIC_LIBS opencv_features2d)
