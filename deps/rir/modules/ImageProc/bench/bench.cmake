# clarity beside OpenCV's chain of its steps, and the colour guided filter
# beside the contrib module's guided filter, on a 5760 × 2880 BGR picture at
# the same OpenCV thread counts; the ratios are printed after the runs.
find_package(OpenCV REQUIRED COMPONENTS ximgproc)
cor_bench(imageproc_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/imageproc_bench.cpp
  LIBS rir_imageproc opencv_imgproc opencv_ximgproc)
if(TARGET imageproc_bench)
  # The median reporter of the raw pipeline's benchmarks.
  target_include_directories(imageproc_bench PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../../isp/bench)
endif()
