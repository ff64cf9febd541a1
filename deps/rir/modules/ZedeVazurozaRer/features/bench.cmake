# SURF detectAndCompute next to OpenCV's SIFT on the same image and threads.
cor_bench(stitch_surf_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench/surf_bench.cpp
  LIBS ZedeVazurozaRer)
