# Benchmark of the shared-search matcher against cv::matchTemplate, and of a
# whole stitcher update.
cor_bench(stitch_dynamic_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench/dynamic_sticher_bench.cpp
  LIBS ZedeVazurozaRer opencv_imgproc)
