# Frame conversion beside OpenCV's cvtColor (-DCOR_BUILD_BENCHMARKS=ON).
cor_bench(frame_conversion_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench/frame_conversion_bench.cpp
  LIBS atelier opencv_imgproc)
