# Remaps beside cv::remap on a 5760×2880 panorama.
cor_bench(stitch_maps_remap_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench/remap_bench.cpp
  LIBS ZedeVazurozaRer)
