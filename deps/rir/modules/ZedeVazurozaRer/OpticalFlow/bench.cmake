# Our dense inverse search beside cv::DISOpticalFlow, and the sweep flow
# beside cv::calcOpticalFlowFarneback, on the same pairs and threads.
cor_bench(stitch_flow_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench/flow_bench.cpp
  LIBS ZedeVazurozaRer opencv_video)
