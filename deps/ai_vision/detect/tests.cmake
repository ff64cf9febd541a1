# Tests of the detector (label ai_detect_networks): configuration tables,
# decoding in closed form, letterbox, suppression against cv::dnn::NMSBoxes,
# the detector on scripted networks, and the generated model on the CPU and
# on OpenCL (PoCL's CPU device).
include(${CMAKE_CURRENT_LIST_DIR}/../testing/models.cmake)
find_package(OpenCV REQUIRED COMPONENTS core imgproc dnn)
find_package(nlohmann_json REQUIRED)
set(_bvd ${CMAKE_CURRENT_LIST_DIR})
cor_test(ai_vision_detect_tests MODULE ai_detect_networks
  SOURCES ${_bvd}/tests/yolov3_test.cpp
  LIBS ai_vision opencv_dnn opencv_imgproc nlohmann_json::nlohmann_json
  ENV BVA_MODELS=${BVA_MODEL_DIR})
bva_models_required(ai_vision_detect_tests)
cor_test(ai_vision_detect_opencl_tests MODULE ai_detect_networks
  SOURCES ${_bvd}/tests/yolov3_opencl_test.cpp
  LIBS ai_vision opencv_imgproc nlohmann_json::nlohmann_json
  ENV BVA_MODELS=${BVA_MODEL_DIR} OPENCV_OPENCL_DEVICE=:CPU: OPENCV_DNN_OPENCL_ALLOW_ALL_DEVICES=1)
bva_models_required(ai_vision_detect_opencl_tests)
if(TARGET ai_vision_detect_tests)
  target_include_directories(ai_vision_detect_tests PRIVATE ${_bvd}/tests)
  target_include_directories(ai_vision_detect_opencl_tests PRIVATE ${_bvd}/tests)
endif()
# The NanoDet detector (labels real_detector and ai_detect_networks): its
# decoding in closed form, the choice of decoding by the file, and the
# trained network the set-up installs on Debian packages' photographs and
# against a numpy forward pass of its package graph's first layers.
cor_test(ai_vision_real_detector_tests MODULE real_detector ai_detect_networks
  SOURCES ${_bvd}/tests/nanodet_test.cpp
  LIBS ai_vision opencv_imgproc opencv_imgcodecs
  ENV BVA_MODELS=${BVA_MODEL_DIR})
bva_models_required(ai_vision_real_detector_tests)
bva_real_detector(ai_vision_real_detector_tests)
if(TARGET ai_vision_real_detector_tests)
  target_compile_definitions(ai_vision_real_detector_tests PRIVATE
    BVA_NANODET_REFERENCE="${_bvd}/tests/nanodet_reference.py")
endif()
