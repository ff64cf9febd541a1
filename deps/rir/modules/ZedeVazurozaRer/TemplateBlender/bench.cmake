# blendImage beside FFmpeg's v360 (libavfilter, in-process) and the OpenCV
# remap-and-blend pipeline (-DCOR_BUILD_BENCHMARKS=ON).
find_package(PkgConfig REQUIRED)
pkg_check_modules(TEMPLATE_BENCH_AV REQUIRED IMPORTED_TARGET libavfilter libavutil)
cor_bench(template_blend_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench/template_blend_bench.cpp
  LIBS ZedeVazurozaRer synthcam opencv_imgproc PkgConfig::TEMPLATE_BENCH_AV)
