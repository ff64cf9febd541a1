# Object detection: the detection record and detector interface, the YOLOv3
# configuration with its built-in tables, the YOLOv3 and NanoDet network
# detectors, and the choice between them by a model file's description.
set(_bvd ${CMAKE_CURRENT_LIST_DIR})
list(APPEND AREA_SOURCES
  ${_bvd}/src/yolov3_config.cpp
  ${_bvd}/src/yolov3_detector.cpp
  ${_bvd}/src/nanodet_detector.cpp
  ${_bvd}/src/detector_factory.cpp
  ${_bvd}/src/remembering_detector.cpp)
list(APPEND AREA_INCLUDE_DIRS ${_bvd}/include)
