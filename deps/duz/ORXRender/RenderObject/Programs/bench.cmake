# The double-lens stitch programs against a bare two-sample pass and
# ffmpeg's v360 (-DCOR_BUILD_BENCHMARKS=ON; needs an X display, Xvfb).
cor_bench(orxrender_stitch_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench/stitch_bench.cpp
  LIBS orxrender_gl_draw ORXRender synthcam opencv_imgproc)
