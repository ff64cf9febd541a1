# The offscreen renderer's stitching road beside the CPU road (the blender
# of cor_stitch_setup) and ffmpeg's v360 (-DCOR_BUILD_BENCHMARKS=ON; needs an
# X display, Xvfb).
cor_bench(orxrender_offscreen_stitch_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench/offscreen_stitch_bench.cpp
  LIBS orxrender_gl_draw ORXRender cor_stitch_setup synthcam ZedeVazurozaRer knife opencv_core)
# The live preview renderer's recording and preview roads beside the same
# peers (needs an X display, Xvfb).
find_package(Qt5 REQUIRED COMPONENTS Widgets)
cor_bench(orxrender_live_stitch_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench/live_stitch_bench.cpp
  LIBS orxrender_gl_draw ORXRender cor_stitch_setup synthcam ZedeVazurozaRer knife opencv_core Qt5::Widgets)
