# The panorama projector beside cv::remap and FFmpeg's v360 filter on a
# 5760 × 2880 dual-fisheye frame; one seam band and one solver pass.
find_package(PkgConfig REQUIRED)
pkg_check_modules(DS_BENCH_FFMPEG IMPORTED_TARGET libavfilter libavutil)
if(DS_BENCH_FFMPEG_FOUND)
  cor_bench(stitch_calib_direct_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench/fisheye_projector_bench.cpp
    LIBS ZedeVazurozaRer synthcam PkgConfig::DS_BENCH_FFMPEG)
endif()
