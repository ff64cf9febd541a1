# The trained detector network: our detector beside a plain cv::dnn forward
# of the same file (ratio printed), the hero analysis on 5760 x 2880 frames
# and the smallest pasted person it finds; the saliency network beside it at
# the file's input size and the analysis' (processor time a pass).
find_package(OpenCV REQUIRED COMPONENTS core dnn imgproc imgcodecs)
find_package(TBB REQUIRED)
include(${CMAKE_CURRENT_LIST_DIR}/../testing/models.cmake)
cor_bench(ai_vision_nanodet_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench/nanodet_bench.cpp
  LIBS ai_vision opencv_dnn opencv_imgproc opencv_imgcodecs TBB::tbb)
if(TARGET ai_vision_nanodet_bench)
  target_include_directories(ai_vision_nanodet_bench PRIVATE ${CMAKE_SOURCE_DIR}/deps/rir/modules/isp/bench)
  bva_real_detector(ai_vision_nanodet_bench)
endif()
