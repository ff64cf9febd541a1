# clarity beside OpenCV's chain of its steps, and the colour guided filter
# beside the contrib module's guided filter, on a 5760 × 2880 BGR picture at
# the same OpenCV thread counts; the ratios are printed after the runs.
find_package(OpenCV REQUIRED COMPONENTS ximgproc)
# The thread limit of the shared median reporter holds TBB's control too.
find_package(TBB REQUIRED)
cor_bench(imageproc_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/imageproc_bench.cpp
  LIBS rir_imageproc opencv_imgproc opencv_ximgproc TBB::tbb)
if(TARGET imageproc_bench)
  # The median reporter of the raw pipeline's benchmarks.
  target_include_directories(imageproc_bench PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../../isp/bench)
endif()
# The six adjustments on a cv::UMat (OpenCL on PoCL) beside the host matrix,
# 5760 × 2880, the same thread count; both rates and the ratio printed.
cor_bench(imageproc_gpu_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/imageproc_gpu_bench.cpp
  LIBS rir_imageproc opencv_imgproc TBB::tbb)
if(TARGET imageproc_gpu_bench)
  target_include_directories(imageproc_gpu_bench PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../../isp/bench)
endif()
