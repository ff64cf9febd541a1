# The frame road of the hub (consecutive YUV frames of a 3840 x 1920
# synthetic camera clip, stitched and stabilised) beside ffmpeg's v360 in one
# run (-DCOR_BUILD_BENCHMARKS=ON; needs an X display, Xvfb).
cor_bench(cormedia_frame_road_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/frame_road_bench.cpp
  LIBS cormedia_core synthcam knife)

# Two clips asked in turn (a transition) beside one clip alone, through the
# hub, in one run (under X).
cor_bench(cormedia_interleaved_clips_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/interleaved_clips_bench.cpp
  LIBS cormedia_core synthcam knife)
