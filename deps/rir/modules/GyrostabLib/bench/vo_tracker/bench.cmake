# Corner refinement of the tracker next to OpenCV's cornerSubPix.
cor_bench(gyrostab_corner_subpixel_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/corner_subpixel_bench.cpp
  LIBS GyrostabLib opencv_imgproc)
