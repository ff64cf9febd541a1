# Feeding 416 x 416 BGR frames through SetInputImage beside
# cv::dnn::blobFromImage at the same OpenCV thread counts (ratio printed).
find_package(OpenCV REQUIRED COMPONENTS core dnn)
find_package(TBB REQUIRED)
cor_bench(ai_vision_preprocess_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench/preprocess_bench.cpp
  LIBS ai_vision opencv_dnn TBB::tbb)
if(TARGET ai_vision_preprocess_bench)
  target_include_directories(ai_vision_preprocess_bench PRIVATE ${CMAKE_SOURCE_DIR}/deps/rir/modules/isp/bench)
endif()
