# The CPU and SSE4.1 streams beside OpenCV's grey-world balance and a
# per-channel min-max normalisation, on 1920 × 1080 and 3840 × 2160 BGRA.
cor_bench(underwater_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/underwater_bench.cpp
  LIBS rir_underwater opencv_imgproc opencv_xphoto TBB::tbb)
