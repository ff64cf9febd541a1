# RCD and Simple beside OpenCV's edge-aware and VNG demosaicing on one
# 6000 × 4000 mosaic, at the same thread counts.
cor_bench(isp_demosaic_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/demosaic_bench.cpp
  LIBS rir_isp opencv_imgproc TBB::tbb)
