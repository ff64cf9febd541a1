# Tests of the detector (label ai_detect_networks): configuration tables,
# decoding in closed form, letterbox, the remembering detector, suppression against cv::dnn::NMSBoxes,
# the detector on scripted networks, and the generated model on the CPU and
# on OpenCL (PoCL's CPU device).
include(${CMAKE_CURRENT_LIST_DIR}/../testing/models.cmake)
find_package(OpenCV REQUIRED COMPONENTS core imgproc dnn)
find_package(nlohmann_json REQUIRED)
set(_bvd ${CMAKE_CURRENT_LIST_DIR})
cor_test(ai_vision_detect_tests MODULE ai_detect_networks
  SOURCES ${_bvd}/tests/yolov3_test.cpp ${_bvd}/tests/remembering_detector_test.cpp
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
# against a numpy forward pass of its package graph's first layers, and the
# panorama detector on opencv-doc's vtest.avi placed in a panorama by ffmpeg
# and the same turned by half a turn.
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
# The set-up of the vision networks (label real_detector): a copy of the
# installed networks cut and with one byte changed is installed again from the
# checked copies kept in the build tree, without the registry; a failing fetch
# leaves no damaged file.
if(COR_BUILD_TESTS)
  cor_launched_test(300 NAME fetch_detector_reinstalls_damaged_networks
    COMMAND ${_bvd}/tests/fetch_detector_test.sh ${PROJECT_SOURCE_DIR}/scripts/fetch-detector.sh
            ${CMAKE_BINARY_DIR} ${CMAKE_CURRENT_BINARY_DIR}/fetch_detector_scratch)
  set_tests_properties(fetch_detector_reinstalls_damaged_networks PROPERTIES LABELS "real_detector;ai_detect_networks")
endif()
