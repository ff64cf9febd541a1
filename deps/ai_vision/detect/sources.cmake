# Object detection: the detection record and detector interface, the YOLOv3
# configuration with its built-in tables, and the YOLOv3 network detector.
set(_bvd ${CMAKE_CURRENT_LIST_DIR})
list(APPEND AREA_SOURCES
  ${_bvd}/src/yolov3_config.cpp
  ${_bvd}/src/yolov3_detector.cpp)
list(APPEND AREA_INCLUDE_DIRS ${_bvd}/include)
