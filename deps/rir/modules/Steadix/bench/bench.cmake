# Per frame of a 5760 × 2880 output: both lenses' CPU maps and their remaps,
# beside OpenCV applying the same maps.
cor_bench(steadix_frame_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/steadix_frame_bench.cpp
  LIBS Steadix opencv_imgproc)
