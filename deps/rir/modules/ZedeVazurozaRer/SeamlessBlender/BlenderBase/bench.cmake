# Seamless remap beside cv::remap (-DCOR_BUILD_BENCHMARKS=ON).
cor_bench(seamless_remap_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench/parallel_remap_bench.cpp
  LIBS ZedeVazurozaRer opencv_imgproc)
