# The lens-map operations against cv::merge and cv::transform at 5760 x 2880,
# one thread each (-DCOR_BUILD_BENCHMARKS=ON).
cor_bench(orxrender_cv_util_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench/cv_util_bench.cpp
  LIBS ORXRender opencv_core)
