# convertBGRToYUV420P (memory modes 0 and 3) on PoCL beside OpenCV's
# cvtColor(COLOR_BGR2YUV_I420) on 5760 × 2880 (-DCOR_BUILD_BENCHMARKS=ON).
cor_bench(ocl_colour_convert_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench/ocl_colour_convert_bench.cpp
  LIBS ZedeVazurozaRer opencv_imgproc)
