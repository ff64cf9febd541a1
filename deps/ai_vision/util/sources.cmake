# Network sessions: our inference engine (OpenCV dnn and scripted back ends,
# the image pre-processor), the session wrapper, feature maps and the small
# vision helpers.
set(_bvu ${CMAKE_CURRENT_LIST_DIR})
list(APPEND AREA_SOURCES
  ${_bvu}/src/engine_tensor.cpp
  ${_bvu}/src/engine_interpreter.cpp
  ${_bvu}/src/engine_image_process.cpp
  ${_bvu}/src/engine_opencv.cpp
  ${_bvu}/src/engine_scripted.cpp
  ${_bvu}/src/onnx_graph_info.cpp
  ${_bvu}/src/mnn_pipeline.cpp
  ${_bvu}/src/feature_map.cpp
  ${_bvu}/src/vision_utils.cpp)
list(APPEND AREA_INCLUDE_DIRS ${_bvu}/include)
